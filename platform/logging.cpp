#include "platform/logging.h"

namespace platform {

// Critical and fatal only, unless the rules say otherwise.
Q_LOGGING_CATEGORY(lcIni, "tocalis.platform.ini", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcDde, "tocalis.platform.dde", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSound, "tocalis.platform.sound", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcPrograms, "tocalis.platform.programs", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcGui, "tocalis.platform.gui", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcRemote, "tocalis.platform.remote", QtCriticalMsg)

}  // namespace platform
