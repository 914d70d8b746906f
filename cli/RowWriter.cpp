#include "cli/RowWriter.h"

#include <png.h>
#include <string.h>

#include <vector>

namespace cli {

struct RowWriter::Png {
    png_structp png = nullptr;
    png_infop info = nullptr;
    OutputFile* file = nullptr;
    std::string message;
    std::vector<uint8_t> line;
};

namespace {

void onError(png_structp png, png_const_charp message) {
    std::string* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text->empty()) *text = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void writeData(png_structp png, png_bytep data, png_size_t length) {
    OutputFile* file = static_cast<OutputFile*>(png_get_io_ptr(png));
    if (!file->write(data, length)) png_error(png, file->writeError().c_str());
}

void flushData(png_structp) {}

}  // namespace

RowWriter::~RowWriter() {
    if (png_) {
        png_destroy_write_struct(&png_->png, &png_->info);
        delete png_;
    }
}

bool RowWriter::begin(const standin::Image& layout, FileFormat format, OutputFile* file, std::string* error) {
    format_ = format;
    file_ = file;
    rowBytes_ = layout.rowBytes();
    bytesPerSample_ = layout.bytesPerSample;
    rows_ = 0;
    if (format != FileFormat::png) return true;
    png_ = new Png;
    png_->file = file;
    png_->line.resize(rowBytes_);
    png_->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_->message, onError, onWarning);
    png_->info = png_->png ? png_create_info_struct(png_->png) : nullptr;
    if (!png_->info) {
        *error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png_->png))) {
        *error = png_->message;
        return false;
    }
    png_set_write_fn(png_->png, file, writeData, flushData);
    png_set_user_limits(png_->png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_filter(png_->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png_->png, 1);
    int colour = (layout.colourPlanes == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB) |
                 (layout.alpha ? PNG_COLOR_MASK_ALPHA : 0);
    png_set_IHDR(png_->png, png_->info, (png_uint_32)layout.width, (png_uint_32)layout.height,
                 layout.bytesPerSample * 8, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png_->png, png_->info);
    return true;
}

bool RowWriter::row(const uint8_t* samples, std::string* error) {
    ++rows_;
    if (format_ != FileFormat::png) {
        if (file_->write(samples, rowBytes_)) return true;
        *error = file_->writeError();
        return false;
    }
    uint8_t* line = png_->line.data();
    if (bytesPerSample_ == 1) {
        memcpy(line, samples, rowBytes_);
    } else {
        for (size_t k = 0; k < rowBytes_; k += 2) {
            uint16_t v = hostToPng16((uint32_t)(samples[k] | samples[k + 1] << 8));
            line[k] = (uint8_t)(v >> 8);
            line[k + 1] = (uint8_t)v;
        }
    }
    if (setjmp(png_jmpbuf(png_->png))) {
        *error = png_->message;
        return false;
    }
    png_write_row(png_->png, line);
    return true;
}

bool RowWriter::finish(std::string* error) {
    if (format_ != FileFormat::png) return true;
    if (setjmp(png_jmpbuf(png_->png))) {
        *error = png_->message;
        return false;
    }
    png_write_end(png_->png, png_->info);
    return true;
}

}  // namespace cli
