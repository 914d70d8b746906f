// The module's working arrays: the C runtime heap (msvcrt).
#include <stdlib.h>

#include "render/WorkMemory.h"

void* allocateWorkBuffer(size_t bytes) { return malloc(bytes ? bytes : 1); }

void freeWorkBuffer(void* block) { free(block); }
