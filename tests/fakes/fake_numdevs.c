/* waveOutGetNumDevs of a fake multimedia library: the device count is chosen at build time. */
#include "platform/mmsystem/mmsystem.h"

uint16_t waveOutGetNumDevs(void) { return FAKE_NUM_DEVS; }
