#include "platform/mmsystem/mmsystem.h"
// To be written.
