// The result of a document too large to hold, written row by row in order as the host commits
// them: .raw as it stands, PNG through libpng (Up filter, zlib level 1, as the banded writer).
#pragma once

#include <stdint.h>

#include <string>

#include "cli/ImageFiles.h"
#include "standin/Image.h"

namespace cli {

class RowWriter {
   public:
    RowWriter() = default;
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // Starts a result of `layout`'s size and mode (its pixels are not read) in `file`, which is
    // open.
    bool begin(const standin::Image& layout, FileFormat format, OutputFile* file, std::string* error);
    // The next row: layout.rowBytes() bytes of the host's samples.
    bool row(const uint8_t* samples, std::string* error);
    // After the last row.
    bool finish(std::string* error);
    int64_t rowsWritten() const { return rows_; }

   private:
    struct Png;
    FileFormat format_ = FileFormat::raw;
    OutputFile* file_ = nullptr;
    size_t rowBytes_ = 0;
    int bytesPerSample_ = 1;
    int64_t rows_ = 0;
    Png* png_ = nullptr;
};

}  // namespace cli
