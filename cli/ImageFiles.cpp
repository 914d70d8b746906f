#include "cli/ImageFiles.h"

#include <errno.h>
#include <png.h>
#include <string.h>

#include <new>
#include <vector>

#include "cli/CliPlatform.h"

namespace cli {

namespace {

struct PngIo {
    FILE* file;
    std::string message;
};

void onPngError(png_structp png, png_const_charp message) {
    static_cast<PngIo*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void readPngData(png_structp png, png_bytep data, png_size_t length) {
    PngIo* io = static_cast<PngIo*>(png_get_io_ptr(png));
    if (fread(data, 1, length, io->file) != length) png_error(png, ferror(io->file) ? "read error" : "the file ends early");
}

void writePngData(png_structp png, png_bytep data, png_size_t length) {
    PngIo* io = static_cast<PngIo*>(png_get_io_ptr(png));
    if (fwrite(data, 1, length, io->file) != length) png_error(png, strerror(errno));
}

void flushPngData(png_structp png) { fflush(static_cast<PngIo*>(png_get_io_ptr(png))->file); }

std::string sizeText(uint64_t width, uint64_t height) { return std::to_string(width) + "x" + std::to_string(height); }

// Sets the layout and allocates the pixels; false with a message when they can't be had.
bool allocateImage(standin::Image* image, int width, int height, int colourPlanes, bool alpha, int bytesPerSample,
                   std::string* message) {
    image->width = width;
    image->height = height;
    image->colourPlanes = colourPlanes;
    image->alpha = alpha;
    image->bytesPerSample = bytesPerSample;
    uint64_t bytes = (uint64_t)width * (uint64_t)height * (uint64_t)image->pixelBytes();
    if (bytes > (uint64_t)SIZE_MAX) {
        *message = sizeText(width, height) + " pixels are too large for memory";
        return false;
    }
    try {
        image->pixels.assign((size_t)bytes, 0);
    } catch (const std::bad_alloc&) {
        *message = sizeText(width, height) + " pixels are too large for memory";
        return false;
    }
    return true;
}

// libpng reports errors by a long jump back here; nothing in this frame is changed after the
// setjmp that is read after the jump.
bool decodePng(png_structp png, png_infop info, PngIo* io, standin::Image* image, std::vector<png_bytep>* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, io, readPngData);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    if (width > (png_uint_32)kMaxImageSide || height > (png_uint_32)kMaxImageSide) {
        io->message = sizeText(width, height) + " pixels are beyond the host interface's " +
                      std::to_string(kMaxImageSide) + " pixels per side";
        return false;
    }
    png_set_expand(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    int channels = png_get_channels(png, info);
    int depth = png_get_bit_depth(png, info);
    if (channels < 1 || channels > 4 || (depth != 8 && depth != 16)) {
        io->message = "unsupported PNG layout";
        return false;
    }
    if (!allocateImage(image, (int)width, (int)height, channels >= 3 ? 3 : 1, channels % 2 == 0, depth / 8,
                       &io->message))
        return false;
    try {
        rows->resize(height);
    } catch (const std::bad_alloc&) {
        io->message = "out of memory";
        return false;
    }
    for (png_uint_32 r = 0; r < height; ++r) (*rows)[r] = image->pixels.data() + (size_t)r * image->rowBytes();
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    if (depth == 16) {
        uint8_t* p = image->pixels.data();
        for (size_t k = 0; k < image->pixels.size(); k += 2) {
            uint16_t s = pngToHost16((uint32_t)(p[k] << 8 | p[k + 1]));
            p[k] = (uint8_t)s;
            p[k + 1] = (uint8_t)(s >> 8);
        }
    }
    return true;
}

bool encodePng(png_structp png, png_infop info, PngIo* io, const standin::Image& image, std::vector<uint8_t>* row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, io, writePngData, flushPngData);
    int type = image.colourPlanes == 1 ? (image.alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                                       : (image.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    png_set_IHDR(png, info, (png_uint_32)image.width, (png_uint_32)image.height, image.bytesPerSample * 8, type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Fast rather than small: level 1 with the Up filter writes about five times faster than the
    // defaults, for files about a fifth larger.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    size_t rowBytes = image.rowBytes();
    for (int r = 0; r < image.height; ++r) {
        const uint8_t* s = image.pixels.data() + (size_t)r * rowBytes;
        uint8_t* d = row->data();
        if (image.bytesPerSample == 1) {
            memcpy(d, s, rowBytes);
        } else {
            for (size_t k = 0; k < rowBytes; k += 2) {
                uint16_t v = hostToPng16((uint32_t)(s[k] | s[k + 1] << 8));
                d[k] = (uint8_t)(v >> 8);
                d[k + 1] = (uint8_t)v;
            }
        }
        png_write_row(png, d);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

FileFormat fileFormat(const std::string& path) {
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return FileFormat::unknown;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (extension == "png") return FileFormat::png;
    if (extension == "raw") return FileFormat::raw;
    return FileFormat::unknown;
}

uint16_t hostToPng16(uint32_t sample) {
    if (sample > 32768) sample = 32768;
    return (uint16_t)((sample * 65535u + 16384u) >> 15);
}

uint16_t pngToHost16(uint32_t sample) { return (uint16_t)(((uint64_t)sample * 65536u + 65535u) / 131070u); }

bool readPng(const std::string& path, standin::Image* image, std::string* error) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    unsigned char signature[8];
    if (fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        fclose(file);
        *error = path + " is not a PNG file";
        return false;
    }
    PngIo io{file, "out of memory"};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> rows;
    bool ok = png && info && decodePng(png, info, &io, image, &rows);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    if (!ok) {
        *image = standin::Image();
        *error = path + ": " + io.message;
    }
    return ok;
}

bool readRaw(const std::string& path, const standin::Image& layout, standin::Image* image, std::string* error) {
    uint64_t size = 0;
    if (!fileSize(path, &size)) {
        *error = "cannot read " + path;
        return false;
    }
    uint64_t expected = (uint64_t)layout.width * (uint64_t)layout.height * (uint64_t)layout.pixelBytes();
    if (size != expected) {
        *error = path + " holds " + std::to_string(size) + " bytes, but " + sizeText(layout.width, layout.height) +
                 " " + standin::modeName(layout.colourPlanes, layout.bytesPerSample) + (layout.alpha ? " with alpha" : "") +
                 " needs " + std::to_string(expected);
        return false;
    }
    std::string message;
    if (!allocateImage(image, layout.width, layout.height, layout.colourPlanes, layout.alpha, layout.bytesPerSample,
                       &message)) {
        *error = path + ": " + message;
        return false;
    }
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    size_t got = fread(image->pixels.data(), 1, image->pixels.size(), file);
    fclose(file);
    if (got != image->pixels.size()) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}

bool writePng(const standin::Image& image, FILE* file, std::string* error) {
    PngIo io{file, "out of memory"};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(image.rowBytes());
    bool ok = png && info && encodePng(png, info, &io, image, &row);
    png_destroy_write_struct(&png, &info);
    if (!ok) *error = io.message;
    return ok;
}

bool writeRaw(const standin::Image& image, FILE* file, std::string* error) {
    if (fwrite(image.pixels.data(), 1, image.pixels.size(), file) != image.pixels.size()) {
        *error = strerror(errno);
        return false;
    }
    return true;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string* error) {
    discard();
#ifdef _WIN32
    size_t slash = path.find_last_of("/\\");
#else
    size_t slash = path.find_last_of('/');
#endif
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    path_ = path;
    temporary_ = folder + "." + name + "." + std::to_string(processId()) + ".tmp";
    file_ = fopen(temporary_.c_str(), "wb");
    if (!file_) {
        *error = "cannot write " + path + ": " + strerror(errno);
        temporary_.clear();
        return false;
    }
    return true;
}

bool OutputFile::commit(std::string* error) {
    bool written = fflush(file_) == 0 && !ferror(file_);
    int code = errno;
    written = (fclose(file_) == 0) && written;
    file_ = nullptr;
    if (!written) {
        *error = "cannot write " + path_ + ": " + strerror(code ? code : EIO);
        discard();
        return false;
    }
    if (!replaceFile(temporary_, path_, error)) {
        discard();
        return false;
    }
    temporary_.clear();
    return true;
}

void OutputFile::discard() {
    if (file_) fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) remove(temporary_.c_str());
    temporary_.clear();
}

}  // namespace cli
