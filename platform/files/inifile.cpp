#include "platform/files/inifile.h"
// To be written.
