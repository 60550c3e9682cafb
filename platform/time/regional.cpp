#include "platform/time/regional.h"
// To be written.
