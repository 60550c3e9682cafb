/* Preloaded into PROGMAN by the idle-exit test: a server that is slow at the worst moment
 * of its exit, as one descheduled on a busy machine. Closing a listening socket waits
 * first, so that clients keep arriving while it goes; and the process lingers at its end,
 * holding what it holds until then. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static void pause_ms(long ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
}

int close(int fd)
{
    static int (*real_close)(int);
    if (!real_close)
        real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
    int listening = 0;
    socklen_t size = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening)
        pause_ms(150);
    return real_close(fd);
}

__attribute__((destructor)) static void linger(void) { pause_ms(300); }
