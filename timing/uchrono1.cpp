#include "timing/uchrono1.h"
