// The renderer's working arrays, from the C runtime heap.
#pragma once

#include <stddef.h>

// Uncleared block of `bytes` bytes, or null when the heap can't provide it.
void* allocateWorkBuffer(size_t bytes);
// Frees a block from allocateWorkBuffer; null is ignored.
void freeWorkBuffer(void* block);
