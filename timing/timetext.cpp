#include "timing/timetext.h"
