/* A fake multimedia library with one device that records every sndPlaySound call, so that
   tests can see what the caller asked for: fakeCallLog() gives "name|flags\n" per call.
   After fakeRefuse(1), a sound to play is recorded and refused, as a damaged file is. */
#include "platform/mmsystem/mmsystem.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char* fakeCallLog(void);
void fakeResetLog(void);
void fakeRefuse(int refuse);

static char* callLog;
static size_t logLength;
static int refusing;

void fakeRefuse(int refuse) { refusing = refuse; }

uint16_t waveOutGetNumDevs(void) { return 1; }

int sndPlaySound(const char* soundName, uint16_t flags)
{
    const char* name = soundName ? soundName : "(null)";
    char number[8];
    const int digits = snprintf(number, sizeof number, "%u", (unsigned)flags);
    const size_t lineLength = strlen(name) + 1 + (size_t)digits + 1;
    char* grown = realloc(callLog, logLength + lineLength + 1);
    if (!grown)
        return 0;
    callLog = grown;
    snprintf(callLog + logLength, lineLength + 1, "%s|%s\n", name, number);
    logLength += lineLength;
    return soundName && refusing ? 0 : 1;
}

const char* fakeCallLog(void) { return callLog ? callLog : ""; }

void fakeResetLog(void)
{
    free(callLog);
    callLog = NULL;
    logLength = 0;
    refusing = 0;
}

/* The log goes with the library, unloaded or at exit. */
__attribute__((destructor)) static void freeLogOnUnload(void) { fakeResetLog(); }
