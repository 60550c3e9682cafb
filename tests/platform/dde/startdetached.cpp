// start_detached PROGRAM [ARG...]: starts PROGRAM detached, as the platform starts its own
// programs; exit 0 when it was executed. start_detached --allocate: a child of a fork that
// allocates, for the test to see that its watch works.
#include "platform/files/programs.h"

#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    if (std::strcmp(argv[1], "--allocate") == 0) {
        const pid_t child = ::fork();
        if (child == 0) {
            void* volatile block = std::malloc(64);
            std::free(block);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return 0;
    }
    QStringList args;
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return platform::StartDetachedProgram(QString::fromLocal8Bit(argv[1]), args) ? 0 : 1;
}
