#include "render/Bands.h"

#include "noise/NoiseRow.h"

uint64_t renderBudget(int32_t maxSpace) { return maxSpace > 0 ? (uint64_t)maxSpace : kDefaultRenderBudget; }

namespace {

uint64_t perPixel(int planes, int bytesPerSample, bool mask) {
    return 2 * (uint64_t)(planes > 0 ? planes : 0) * (uint64_t)bytesPerSample + (mask ? 1 : 0) + sizeof(float);
}

uint64_t scratchBytes(int64_t width, int threads) {
    return (uint64_t)turbulenceRowScratchBytes((int)width) * (uint64_t)(threads > 0 ? threads : 1);
}

}  // namespace

uint64_t requestBytes(int64_t width, int64_t rows, int planes, int bytesPerSample, bool mask, int threads) {
    if (width <= 0 || rows <= 0) return 0;
    return (uint64_t)width * (uint64_t)rows * perPixel(planes, bytesPerSample, mask) + scratchBytes(width, threads);
}

int64_t bandRows(int64_t width, int64_t height, int planes, int bytesPerSample, bool mask, int threads,
                 uint64_t budget) {
    if (height <= 0) return 0;
    if (width <= 0) return height;
    uint64_t fixed = scratchBytes(width, threads);
    uint64_t row = (uint64_t)width * perPixel(planes, bytesPerSample, mask);
    if (budget <= fixed + row) return 1;
    uint64_t rows = (budget - fixed) / row;
    return rows >= (uint64_t)height ? height : (int64_t)rows;
}
