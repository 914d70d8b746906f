// The stand-in host's document: interleaved pixels of 8 or 16 bits per sample.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "hostapi/HostApi.h"

namespace standin {

struct Image {
    int width = 0;
    int height = 0;
    int colourPlanes = 3;         // 1 gray, 3 RGB
    bool alpha = false;           // a transparency plane follows the colour planes
    int bytesPerSample = 1;       // 1, or 2 with samples 0..32768
    std::vector<uint8_t> pixels;  // rows packed, samples interleaved, 16-bit little-endian

    int planes() const { return colourPlanes + (alpha ? 1 : 0); }
    size_t pixelBytes() const { return (size_t)planes() * bytesPerSample; }
    size_t rowBytes() const { return (size_t)width * pixelBytes(); }
    int16 imageMode() const;

    uint32_t sample(int row, int column, int plane) const;
    void setSample(int row, int column, int plane, uint32_t value);
};

// A blank canvas: colour samples 0 and, with alpha, full opacity.
Image blankImage(int width, int height, int colourPlanes, bool alpha, int bytesPerSample);

// Image modes by name: gray8, rgb8, gray16, rgb48. False for an unknown name.
bool parseMode(const std::string& name, int* colourPlanes, int* bytesPerSample);
const char* modeName(int colourPlanes, int bytesPerSample);

}  // namespace standin
