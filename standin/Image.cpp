#include "standin/Image.h"

namespace standin {

int16 Image::imageMode() const {
    if (bytesPerSample == 2) return colourPlanes == 1 ? plugInModeGray16 : plugInModeRGB48;
    return colourPlanes == 1 ? plugInModeGrayScale : plugInModeRGBColor;
}

uint32_t Image::sample(int row, int column, int plane) const {
    const uint8_t* p = pixels.data() + (size_t)row * rowBytes() + (size_t)column * pixelBytes() +
                       (size_t)plane * bytesPerSample;
    return bytesPerSample == 2 ? (uint32_t)(p[0] | (p[1] << 8)) : p[0];
}

void Image::setSample(int row, int column, int plane, uint32_t value) {
    uint8_t* p = pixels.data() + (size_t)row * rowBytes() + (size_t)column * pixelBytes() +
                 (size_t)plane * bytesPerSample;
    p[0] = (uint8_t)value;
    if (bytesPerSample == 2) p[1] = (uint8_t)(value >> 8);
}

Image blankImage(int width, int height, int colourPlanes, bool alpha, int bytesPerSample) {
    Image image;
    image.width = width;
    image.height = height;
    image.colourPlanes = colourPlanes;
    image.alpha = alpha;
    image.bytesPerSample = bytesPerSample;
    image.pixels.resize((size_t)height * image.rowBytes());  // zero, untouched
    if (alpha) {
        uint32_t opaque = bytesPerSample == 2 ? 32768u : 255u;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) image.setSample(r, c, colourPlanes, opaque);
    }
    return image;
}

bool parseMode(const std::string& name, int* colourPlanes, int* bytesPerSample) {
    struct Mode {
        const char* name;
        int planes, bytes;
    };
    static const Mode modes[] = {{"gray8", 1, 1}, {"rgb8", 3, 1}, {"gray16", 1, 2}, {"rgb48", 3, 2}};
    for (const Mode& m : modes) {
        if (name == m.name) {
            *colourPlanes = m.planes;
            *bytesPerSample = m.bytes;
            return true;
        }
    }
    return false;
}

const char* modeName(int colourPlanes, int bytesPerSample) {
    if (bytesPerSample == 2) return colourPlanes == 1 ? "gray16" : "rgb48";
    return colourPlanes == 1 ? "gray8" : "rgb8";
}

}  // namespace standin
