// Faults the DOS services can be made to show, for the tests of what stands on them: seen
// by the services' own sources and their tests only (a private header), set by no program.
#pragma once

#include "platform/dos/dosfiles.h"
#include "platform/seam.h"

#include <QString>

namespace platform::dos::testing {

// Makes the next CloseFile report `error` after closing the handle.
void FailNextClose(DosError error);

// Everything below the Linux directory `dir` behaves as on a write-protected medium:
// opening for writing fails as the kernel fails it there (EROFS), and creating, deleting,
// making or removing directories and setting attributes answer 19. Empty: nowhere.
QString WriteProtectedTree();
void SetWriteProtectedTree(QString dir);
using ScopedWriteProtectedTree = ScopedSeam<&WriteProtectedTree, &SetWriteProtectedTree>;

}  // namespace platform::dos::testing
