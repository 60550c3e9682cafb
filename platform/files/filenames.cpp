#include "platform/files/filenames.h"
// To be written.
