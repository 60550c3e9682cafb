/* The multimedia library's entry points, loaded by name at run time. C linkage. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SND_SYNC 0x0000
#define SND_ASYNC 0x0001
#define SND_NODEFAULT 0x0002
#define SND_LOOP 0x0008
#define SND_NOSTOP 0x0010

/* Number of wave output devices: the audio outputs the system offers. */
typedef uint16_t (*WaveOutGetNumDevsProc)(void);
/* Plays a WAV file; NULL stops the sound that plays. One channel: a new sound replaces the
   one playing. Non-zero when the sound was started (or stopped). */
typedef int (*SndPlaySoundProc)(const char* soundName, uint16_t flags);

uint16_t waveOutGetNumDevs(void);
int sndPlaySound(const char* soundName, uint16_t flags);

#ifdef __cplusplus
}
#endif
