/* sndPlaySound of a fake multimedia library that plays nothing and says it did. */
#include "platform/mmsystem/mmsystem.h"

int sndPlaySound(const char* soundName, uint16_t flags)
{
    (void)soundName;
    (void)flags;
    return 1;
}
