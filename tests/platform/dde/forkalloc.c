/* Preloaded into a program that starts another detached: any allocation in a child of the
 * fork, before its exec, is recorded in the file $TOCALIS_FORK_MARKER and ends that child.
 * Such an allocation can wait forever for a lock that another thread of the parent held at
 * the fork. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);

static int in_child;

static void child(void) { in_child = 1; }

__attribute__((constructor)) static void watch(void) { pthread_atfork(NULL, NULL, child); }

static void caught(void)
{
    const char* marker = getenv("TOCALIS_FORK_MARKER");
    if (marker) {
        int fd = open(marker, O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            (void)!write(fd, "allocated after fork\n", 21);
            close(fd);
        }
    }
    _exit(66);
}

void* malloc(size_t size)
{
    if (in_child)
        caught();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    if (in_child)
        caught();
    return __libc_calloc(count, size);
}

void* realloc(void* old, size_t size)
{
    if (in_child)
        caught();
    return __libc_realloc(old, size);
}
