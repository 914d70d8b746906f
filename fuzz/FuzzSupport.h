// What the fuzz targets share: values taken one by one from the input's bytes (zeros once they
// run out), and a check that stops the process with its message, so that the fuzzer keeps the
// input that broke it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    Bytes(const uint8_t* d, size_t n) : data(d), size(n) {}
    size_t remaining() const { return size - at; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t u16() { return (uint16_t)(byte() | byte() << 8); }
    uint32_t u32() { return (uint32_t)u16() | (uint32_t)u16() << 16; }
    // n bytes (fewer when the input ends first).
    std::string take(size_t n) {
        if (n > remaining()) n = remaining();
        std::string s(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return s;
    }
    std::string rest() { return take(remaining()); }
};

[[noreturn]] inline void failed(const char* check, const char* file, int line) {
    fprintf(stderr, "fuzz check failed at %s:%d: %s\n", file, line, check);
    fflush(stderr);
    abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(condition)                                             \
    do {                                                                  \
        if (!(condition)) ::fuzz::failed(#condition, __FILE__, __LINE__); \
    } while (0)
