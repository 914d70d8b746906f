// The stand-in host's document: interleaved pixels of 8 or 16 bits per sample.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "hostapi/HostApi.h"

namespace standin {

// Zeroed blocks for documents: natively, large ones straight from the kernel. Null when none.
void* allocateDocumentBytes(size_t bytes);
void freeDocumentBytes(void* block, size_t bytes);

// A document's bytes: blocks come zeroed, and elements that resize adds are left as the block
// has them (zero in a fresh block), so that a blank canvas's pages are first touched by
// whoever writes them. Bytes past a shrink keep their values when a later resize brings them
// back.
template <class T>
struct DocumentAllocator {
    typedef T value_type;
    DocumentAllocator() = default;
    template <class U>
    DocumentAllocator(const DocumentAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n > (size_t)-1 / sizeof(T)) throw std::bad_alloc();
        void* block = allocateDocumentBytes(n * sizeof(T));
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t n) { freeDocumentBytes(block, n * sizeof(T)); }
    template <class U>
    void construct(U* p) {
        ::new ((void*)p) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new ((void*)p) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const DocumentAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const DocumentAllocator<U>&) const {
        return false;
    }
};

typedef std::vector<uint8_t, DocumentAllocator<uint8_t>> DocumentBytes;

struct Image {
    int width = 0;
    int height = 0;
    int colourPlanes = 3;    // 1 gray, 3 RGB
    bool alpha = false;      // a transparency plane follows the colour planes
    int bytesPerSample = 1;  // 1, or 2 with samples 0..32768
    DocumentBytes pixels;    // rows packed, samples interleaved, 16-bit little-endian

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
