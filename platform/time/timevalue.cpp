#include "platform/time/timevalue.h"
// To be written.
