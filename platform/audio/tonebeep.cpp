#include "platform/audio/tonebeep.h"
// To be written.
