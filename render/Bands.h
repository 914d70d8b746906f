// Bands of rows for a region that one request can't hold within the memory budget.
#pragma once

#include <stdint.h>

// The memory a render may take when the host states none (maxSpace 0 or less): the host's
// buffers and the renderer's noise together.
const uint64_t kDefaultRenderBudget = (uint64_t)1 << 30;

// maxSpace when the host gives one, else kDefaultRenderBudget.
uint64_t renderBudget(int32_t maxSpace);

// Bytes that `rows` rows of `width` pixels take in one request: the host's input and output
// buffers (planes samples of bytesPerSample bytes a pixel), its mask (a byte a pixel, with a
// selection) and the renderer's float a pixel, plus `threads` rows of the renderer's scratch.
uint64_t requestBytes(int64_t width, int64_t rows, int planes, int bytesPerSample, bool mask, int threads);

// The most rows of `width` pixels that a band may have within `budget`: at least 1 (a row that
// is larger still goes alone), at most `height`.
int64_t bandRows(int64_t width, int64_t height, int planes, int bytesPerSample, bool mask, int threads,
                 uint64_t budget);
