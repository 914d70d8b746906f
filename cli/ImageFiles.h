// Reading and writing the host's document as PNG or as raw samples.
//
// Raw: the host's buffer exactly, interleaved planes (transparency last), rows packed, 16-bit
// samples little-endian in the host's range 0..32768.
// PNG: 8-bit modes as 8-bit PNG; 16-bit modes as 16-bit PNG, the host's 0..32768 scaled to
// 0..65535 on writing and back on reading, both rounded to nearest; transparency as alpha.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "standin/Image.h"

namespace cli {

enum class FileFormat { png, raw, unknown };

// By the name's extension, ".png" or ".raw" in any letter case; "-" (standard input or
// output) is PNG.
FileFormat fileFormat(const std::string& path);

// The largest side of a document: what the plug-in's PiPL declares ("ms32"). Beyond 32767 the
// host's 32-bit coordinates carry it.
const int kMaxImageSide = 2000000;

// zlib's largest expansion: deflate turns no fewer than this many bytes of data into one.
const uint64_t kMaxDeflateRatio = 1032;

// What a PNG says beside its pixels and the output keeps: the colour chunks (iCCP, sRGB, gAMA,
// cHRM), the text chunks (tEXt, zTXt, iTXt) and the pixel size (pHYs), byte for byte and where
// they stood (before or after the image data).
struct PngChunk {
    char name[5];
    std::vector<uint8_t> data;
    bool afterImageData;
};
typedef std::vector<PngChunk> PngChunks;

// What a PNG reader may take. `admit` sees the document's layout before its pixels are
// allocated and may refuse it with a message; standard input, a pipe or a device is read into
// memory up to `maxInputBytes`.
struct PngReadLimits {
    std::function<bool(const standin::Image& layout, std::string* error)> admit;
    uint64_t maxInputBytes = UINT64_MAX;
};

// Gray or RGB, 8 or 16 bits, with or without alpha; palette images and gray of fewer than
// 8 bits are expanded, a tRNS chunk becomes the transparency plane. "-" reads standard input,
// which is refused after its first 8 bytes unless they are a PNG signature. A file whose image
// data (its IDAT chunks) is too small for the pixels its header declares is refused before
// anything is allocated; the pixels are allocated as their rows arrive. `chunks` may be null.
bool readPng(const std::string& path, standin::Image* image, PngChunks* chunks, std::string* error,
             const PngReadLimits* limits = nullptr);
// A raw file that must hold exactly the image of the layout in `layout` (its pixels are ignored).
bool readRaw(const std::string& path, const standin::Image& layout, standin::Image* image, std::string* error);

inline bool readPng(const std::string& path, standin::Image* image, std::string* error) {
    return readPng(path, image, nullptr, error);
}

class OutputFile;
bool writePng(const standin::Image& image, const PngChunks& chunks, OutputFile& file, std::string* error);
bool writeRaw(const standin::Image& image, OutputFile& file, std::string* error);
// The same into an open file, without chunks (the fuzz targets).
bool writePng(const standin::Image& image, FILE* file, std::string* error);
bool writeRaw(const standin::Image& image, FILE* file, std::string* error);

// 16-bit sample conversions between the host's 0..32768 and PNG's 0..65535, rounded to nearest.
// Host values above 32768 (possible in raw input) count as 32768.
uint16_t hostToPng16(uint32_t sample);
uint16_t pngToHost16(uint32_t sample);

// A result that appears under its name only when committed. Nothing exists before open, which
// is called when the result is about to be written: it makes a temporary file beside the name
// (".wispmarble-PID-SLOT.tmp", short enough beside any name the folder allows), which commit
// renames over the name and every other path removes, as does a signal that ends the program.
// "-" is standard output: the bytes wait in memory and go out on commit.
class OutputFile {
   public:
    explicit OutputFile(int slot) : slot_(slot) {}
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool open(const std::string& path, std::string* error);
    // False on a write error, or when a signal has asked the program to stop.
    bool write(const void* data, size_t size);
    std::string writeError() const;
    // Runs after every write with the bytes written so far (tests).
    void (*afterWrite)(uint64_t bytes) = nullptr;
    void discard();

    // Commits the results together or not at all: standard output is written first, then every
    // file is renamed over its name with signals held. On a failure every file is removed, and
    // the files that stood under the names before are back.
    static bool commitAll(OutputFile* const* files, int count, std::string* error);

   private:
    bool closeFile(std::string* error);

    int slot_;
    std::string path_, temporary_, backup_;
    bool kept_ = false;
    FILE* file_ = nullptr;
    bool toStdout_ = false;
    std::vector<uint8_t> memory_;
    uint64_t written_ = 0;
    int errno_ = 0;
    bool stopped_ = false;
};

}  // namespace cli
