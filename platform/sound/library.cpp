#include "platform/sound/library.h"
// To be written.
