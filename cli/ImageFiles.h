// Reading and writing the host's document as PNG or as raw samples.
//
// Raw: the host's buffer exactly, interleaved planes (transparency last), rows packed, 16-bit
// samples little-endian in the host's range 0..32768.
// PNG: 8-bit modes as 8-bit PNG; 16-bit modes as 16-bit PNG, the host's 0..32768 scaled to
// 0..65535 on writing and back on reading, both rounded to nearest; transparency as alpha.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "standin/Image.h"

namespace cli {

enum class FileFormat { png, raw, unknown };

// By the name's extension, ".png" or ".raw" in any letter case.
FileFormat fileFormat(const std::string& path);

// The host interface's coordinates are int16.
const int kMaxImageSide = 32767;

// Gray or RGB, 8 or 16 bits, with or without alpha; palette images and gray of fewer than
// 8 bits are expanded, a tRNS chunk becomes the transparency plane.
bool readPng(const std::string& path, standin::Image* image, std::string* error);
// A raw file that must hold exactly the image of the layout in `layout` (its pixels are ignored).
bool readRaw(const std::string& path, const standin::Image& layout, standin::Image* image, std::string* error);

bool writePng(const standin::Image& image, FILE* file, std::string* error);
bool writeRaw(const standin::Image& image, FILE* file, std::string* error);

// 16-bit sample conversions between the host's 0..32768 and PNG's 0..65535, rounded to nearest.
// Host values above 32768 (possible in raw input) count as 32768.
uint16_t hostToPng16(uint32_t sample);
uint16_t pngToHost16(uint32_t sample);

// A file that appears under its name only when committed: written to a temporary file in the
// same folder, renamed over the name on commit, removed on every other path.
class OutputFile {
   public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool open(const std::string& path, std::string* error);
    FILE* file() { return file_; }
    bool commit(std::string* error);
    void discard();

   private:
    std::string path_, temporary_;
    FILE* file_ = nullptr;
};

}  // namespace cli
