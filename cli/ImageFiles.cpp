#include "cli/ImageFiles.h"

#include <errno.h>
#include <png.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "cli/CliPlatform.h"
#include "cli/Memory.h"
#include "render/Workers.h"

namespace cli {

namespace {

// The chunks that the output keeps, read and written as they stand instead of decoded.
const png_byte kKeptChunks[] = "iCCP\0sRGB\0gAMA\0cHRM\0tEXt\0zTXt\0iTXt\0pHYs";
// Must equal the number of names in kKeptChunks: libpng steps through that list five bytes at a
// time, four letters and a zero.
const int kKeptChunkCount = 8;

struct PngIo {
    FILE* file = nullptr;           // reading a file
    const uint8_t* data = nullptr;  // reading memory
    size_t size = 0, offset = 0;
    std::string message = "out of memory";
    std::string dropped;  // the name of a kept chunk that could not be held
};

// libpng requires that an error handler never returns, hence the jump to decodePng's setjmp. A
// more specific message that is already stored is kept.
void onPngError(png_structp png, png_const_charp message) {
    PngIo* io = static_cast<PngIo*>(png_get_error_ptr(png));
    if (io->message.empty() || io->message == "out of memory") io->message = message;
    png_longjmp(png, 1);
}

// A kept chunk that libpng could not hold comes as a warning ("iCCP: unknown chunk exceeds
// memory limits"): the read then fails rather than lose it.
void onPngWarning(png_structp png, png_const_charp message) {
    PngIo* io = static_cast<PngIo*>(png_get_error_ptr(png));
    const char* limits = strstr(message, ": unknown chunk exceeds memory limits");
    if (limits && io->dropped.empty()) io->dropped.assign(message, limits);
}

// Delivers exactly `length` bytes or leaves through png_error, which doesn't return. The space
// left is found by subtraction, which can't wrap because offset never passes size.
void readPngData(png_structp png, png_bytep data, png_size_t length) {
    PngIo* io = static_cast<PngIo*>(png_get_io_ptr(png));
    if (io->file) {
        if (fread(data, 1, length, io->file) != length)
            png_error(png, ferror(io->file) ? "read error" : "the file ends early");
        return;
    }
    if (io->size - io->offset < length) png_error(png, "the file ends early");
    memcpy(data, io->data + io->offset, length);
    io->offset += length;
}

std::string sizeText(uint64_t width, uint64_t height) { return std::to_string(width) + "x" + std::to_string(height); }

void setLayout(standin::Image* image, int width, int height, int colourPlanes, bool alpha, int bytesPerSample) {
    image->width = width;
    image->height = height;
    image->colourPlanes = colourPlanes;
    image->alpha = alpha;
    image->bytesPerSample = bytesPerSample;
}

std::string tooLargeText(uint64_t width, uint64_t height) {
    return sizeText(width, height) + " pixels are too large for memory";
}

// Sets the layout and allocates the pixels; false with a message when they can't be had.
bool allocateImage(standin::Image* image, int width, int height, int colourPlanes, bool alpha, int bytesPerSample,
                   std::string* message) {
    setLayout(image, width, height, colourPlanes, alpha, bytesPerSample);
    uint64_t bytes = (uint64_t)width * (uint64_t)height * (uint64_t)image->pixelBytes();
    if (bytes > (uint64_t)SIZE_MAX) {
        *message = tooLargeText(width, height);
        return false;
    }
    try {
        // A fresh block: zero, and untouched until the reader fills it.
        standin::DocumentBytes pixels;
        pixels.resize((size_t)bytes);
        image->pixels.swap(pixels);
    } catch (const std::bad_alloc&) {
        *message = tooLargeText(width, height);
        return false;
    }
    return true;
}

// PNG's big-endian 0..65535 to the host's little-endian 0..32768, in place.
void toHostSamples(uint8_t* p, size_t bytes) {
    // `bytes` must be even. White shows both changes: FF FF reads as 65535, becomes 32768 (0x8000)
    // and is stored as 00 80.
    for (size_t k = 0; k < bytes; k += 2) {
        uint16_t s = pngToHost16((uint32_t)(p[k] << 8 | p[k + 1]));
        p[k] = (uint8_t)s;
        p[k + 1] = (uint8_t)(s >> 8);
    }
}

// Each kept chunk as it is read, into the PngChunks that the user chunk pointer gives; libpng
// stores none itself, so that neither its count limit nor its cache drops one.
int onKeptChunk(png_structp png, png_unknown_chunkp unknown) {
    PngChunks* chunks = static_cast<PngChunks*>(png_get_user_chunk_ptr(png));
    try {
        PngChunk chunk;
        memcpy(chunk.name, unknown->name, 4);
        chunk.name[4] = 0;
        if (unknown->size) chunk.data.assign(unknown->data, unknown->data + unknown->size);
        chunk.afterImageData = (unknown->location & PNG_AFTER_IDAT) != 0;
        chunks->push_back(std::move(chunk));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 1;
}

// A chunk holds no more bytes than the file: libpng's own limit per chunk (8 MB) would drop a
// large colour profile.
void keepChunks(png_structp png, PngChunks* chunks, uint64_t fileBytes) {
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kKeptChunks, kKeptChunkCount);
    png_set_read_user_chunk_fn(png, chunks, onKeptChunk);
    png_set_chunk_malloc_max(png, (png_alloc_size_t)(fileBytes < 0x7FFFFFFF ? fileBytes : 0x7FFFFFFF));
}

uint32_t big32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// The bytes of the IDAT chunks' data, walking the chunks after the signature up to IEND or the
// end of the input.
uint64_t imageDataBytesOfMemory(const uint8_t* data, size_t size) {
    uint64_t total = 0;
    for (size_t at = 8; at <= size && size - at >= 8;) {
        uint32_t length = big32(data + at);
        if (!memcmp(data + at + 4, "IDAT", 4)) total += length;
        if (!memcmp(data + at + 4, "IEND", 4)) break;
        if ((uint64_t)size - at - 8 < (uint64_t)length + 4) break;
        at += 8 + (size_t)length + 4;
    }
    return total;
}

#ifdef _WIN32
int seekFile(FILE* file, int64_t offset, int whence) { return _fseeki64(file, offset, whence); }
#else
int seekFile(FILE* file, int64_t offset, int whence) { return fseeko(file, (off_t)offset, whence); }
#endif

// The same, seeking over the chunks' data; the file is left just past its signature.
uint64_t imageDataBytesOfFile(FILE* file) {
    uint64_t total = 0;
    uint8_t head[8];
    while (fread(head, 1, 8, file) == 8) {
        uint32_t length = big32(head);
        if (!memcmp(head + 4, "IDAT", 4)) total += length;
        if (!memcmp(head + 4, "IEND", 4) || seekFile(file, (int64_t)length + 4, SEEK_CUR) != 0) break;
    }
    clearerr(file);
    seekFile(file, 8, SEEK_SET);
    return total;
}

// libpng reports errors by a long jump back here; nothing in this frame is changed after the
// setjmp that is read after the jump.
bool decodePng(png_structp png, png_infop info, PngIo* io, uint64_t fileBytes, uint64_t imageDataBytes,
               standin::Image* image, std::vector<png_bytep>* rows, PngChunks* chunks, const PngReadLimits* limits) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, io, readPngData);
    png_set_sig_bytes(png, 8);
    if (chunks) keepChunks(png, chunks, fileBytes);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    if (width > (png_uint_32)kMaxImageSide || height > (png_uint_32)kMaxImageSide) {
        io->message = sizeText(width, height) + " pixels are beyond the largest document, " +
                      std::to_string(kMaxImageSide) + " pixels per side";
        return false;
    }
    // Every row of the image data is a filter byte and its samples, deflated: the IDAT chunks
    // must be large enough to hold them at deflate's best.
    uint64_t dataBytes = (uint64_t)height *
                         (1 + ((uint64_t)width * png_get_channels(png, info) * png_get_bit_depth(png, info) + 7) / 8);
    if (dataBytes / kMaxDeflateRatio > imageDataBytes) {
        io->message = "its header declares " + sizeText(width, height) + " pixels, more than its " +
                      std::to_string(imageDataBytes) + " bytes of image data can hold";
        return false;
    }
    bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    png_set_expand(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    int channels = png_get_channels(png, info);
    int depth = png_get_bit_depth(png, info);
    if (channels < 1 || channels > 4 || (depth != 8 && depth != 16)) {
        io->message = "unsupported PNG layout";
        return false;
    }
    int colourPlanes = channels >= 3 ? 3 : 1;
    bool alpha = channels % 2 == 0;
    if (limits && limits->admit) {
        standin::Image layout;
        setLayout(&layout, (int)width, (int)height, colourPlanes, alpha, depth / 8);
        if (!limits->admit(layout, &io->message)) return false;
    }
    size_t rowBytes = (size_t)width * channels * (depth / 8);
    if (interlaced) {
        // The passes revisit every row: the whole image at once.
        if (!allocateImage(image, (int)width, (int)height, colourPlanes, alpha, depth / 8, &io->message)) return false;
        try {
            rows->resize(height);
        } catch (const std::bad_alloc&) {
            io->message = "out of memory";
            return false;
        }
        for (png_uint_32 r = 0; r < height; ++r) (*rows)[r] = image->pixels.data() + (size_t)r * rowBytes;
        png_read_image(png, rows->data());
        if (depth == 16) toHostSamples(image->pixels.data(), image->pixels.size());
    } else {
        setLayout(image, (int)width, (int)height, colourPlanes, alpha, depth / 8);
        uint64_t total = (uint64_t)rowBytes * height;
        if (total > (uint64_t)SIZE_MAX) {
            io->message = tooLargeText(width, height);
            return false;
        }
        for (png_uint_32 r = 0; r < height; ++r) {
            size_t used = image->pixels.size();
            try {
                // Doubling while the rows that arrived are few; once an eighth of the image has
                // come, the file has shown that it holds one, and the rest is had at once.
                if (used + rowBytes > image->pixels.capacity()) {
                    size_t grown = image->pixels.capacity() * 2;
                    if (grown < rowBytes * 64) grown = rowBytes * 64;
                    if (used >= total / 8 || grown > total) grown = (size_t)total;
                    image->pixels.reserve(grown);
                }
                image->pixels.resize(used + rowBytes);
            } catch (const std::bad_alloc&) {
                io->message = tooLargeText(width, height);
                return false;
            }
            png_read_row(png, image->pixels.data() + used, nullptr);
            if (depth == 16) toHostSamples(image->pixels.data() + used, rowBytes);
        }
    }
    png_read_end(png, info);
    if (!io->dropped.empty()) {
        io->message = "its " + io->dropped + " chunk can't be kept: too large for memory";
        return false;
    }
    return true;
}

// The PNG writer: rows filtered with Up, cut into bands of about kBandBytes, each band deflated
// on its own (on worker threads when there are several) into a raw deflate stream that ends with
// a sync flush, the last with the stream's end. The streams in order, behind a zlib header and
// before the Adler-32 of all the filtered data (combined from the bands'), are one zlib stream;
// each band is an IDAT chunk of its own, written as soon as it and those before it are done.
const size_t kBandBytes = 256 << 10;
// Level 1 with the Up filter: about five times faster than libpng's defaults, files about a
// fifth larger.
const int kDeflateLevel = 1;

// Where the bytes go: a result or an open file.
struct PngSink {
    // One of the two targets must be set; `file` wins when both are. A failed write leaves its
    // reason in `message`, so the functions above it need only pass false along.
    OutputFile* out = nullptr;
    FILE* file = nullptr;
    std::string message;

    bool write(const void* data, size_t size) {
        if (file) {
            if (fwrite(data, 1, size, file) == size) return true;
            message = strerror(errno);
            return false;
        }
        if (out->write(data, size)) return true;
        message = out->writeError();
        return false;
    }
};

// PNG lengths, sizes and checksums are big-endian, as is zlib's Adler-32: 300 becomes 00 00 01 2C.
void putBig32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

struct Piece {
    const uint8_t* data;
    size_t size;
};

// A chunk whose data is the pieces one after the other.
bool writeChunk(PngSink& sink, const char* name, std::initializer_list<Piece> pieces) {
    uint8_t head[8];
    size_t size = 0;
    for (const Piece& p : pieces) size += p.size;
    putBig32(head, (uint32_t)size);
    memcpy(head + 4, name, 4);
    // The checksum covers the name and the data but not the length in front of them.
    uLong crc = crc32(0, head + 4, 4);
    // Empty pieces are skipped because their pointer may be null, and crc32_z answers a null
    // buffer with its start value, losing the sum so far.
    for (const Piece& p : pieces)
        if (p.size) crc = crc32_z(crc, p.data, p.size);
    uint8_t tail[4];
    putBig32(tail, (uint32_t)crc);
    if (!sink.write(head, 8)) return false;
    for (const Piece& p : pieces)
        if (p.size && !sink.write(p.data, p.size)) return false;
    return sink.write(tail, 4);
}

// One thread fills a band; `done`, set under the encoder's mutex, hands it to the writer. An adler
// of 1 is the checksum of no data.
struct Band {
    std::vector<uint8_t> deflated;
    uLong adler = 1;
    uLong length = 0;  // filtered bytes
    bool done = false;
    bool failed = false;
};

// The image and the band sizes are fixed before the workers start. next, written, stop and the
// bands' done flags change under the mutex while workers run, and `changed` announces such changes
// to writer and workers alike.
struct PngEncoder {
    const standin::Image* image;
    size_t rowBytes;
    int bandRows, bandCount;
    std::vector<Band> bands;
    // Bands handed out and bands written; workers run at most `ahead` bands before the writer.
    int next = 0, written = 0, ahead = 1;
    bool stop = false;
    std::string message;
    std::mutex mutex;
    std::condition_variable changed;
};

// A row as PNG samples: 8-bit as they stand, 16-bit scaled and big-endian.
void pngRow(const standin::Image& image, int r, uint8_t* d) {
    size_t rowBytes = image.rowBytes();
    const uint8_t* s = image.pixels.data() + (size_t)r * rowBytes;
    if (image.bytesPerSample == 1) {
        memcpy(d, s, rowBytes);
        return;
    }
    for (size_t k = 0; k < rowBytes; k += 2) {
        uint16_t v = hostToPng16((uint32_t)(s[k] | s[k + 1] << 8));
        d[k] = (uint8_t)(v >> 8);
        d[k + 1] = (uint8_t)v;
    }
}

// One deflater and its rows, for one thread.
struct BandDeflater {
    z_stream z;
    // Set once deflateInit2 has succeeded, so the destructor ends only a stream that exists.
    bool ready = false;
    std::vector<uint8_t> previous, line;

    BandDeflater() { memset(&z, 0, sizeof z); }
    ~BandDeflater() {
        if (ready) deflateEnd(&z);
    }
    BandDeflater(const BandDeflater&) = delete;
    BandDeflater& operator=(const BandDeflater&) = delete;

    // Filters and deflates band k into `band`; false when memory runs out.
    bool run(const PngEncoder& e, int k, Band* band) {
        try {
            if (!ready) {
                // Negative window bits select a raw stream without zlib's header and checksum,
                // which writeImageData adds once around all the bands. Later bands only reset the
                // stream, which keeps its memory but forgets the earlier data, so bands don't
                // depend on each other.
                if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
                ready = true;
                previous.resize(e.rowBytes);
                line.resize(e.rowBytes + 1);
            } else if (deflateReset(&z) != Z_OK) {
                return false;
            }
            int first = k * e.bandRows;
            // The last band may be short. With 1000 rows in bands of 87, band 11 starts at row 957
            // and holds the remaining 43.
            int end = first + e.bandRows < e.image->height ? first + e.bandRows : e.image->height;
            bool last = end == e.image->height;
            size_t filtered = (size_t)(end - first) * (e.rowBytes + 1);
            // A sync flush and the stream's end add a few bytes beyond the bound.
            band->deflated.resize(deflateBound(&z, (uLong)filtered) + 64);
            z.next_out = band->deflated.data();
            z.avail_out = (uInt)band->deflated.size();
            // The Up filter of the band's first row needs the unfiltered row above it. Taking that
            // from the image spares waiting for the previous band.
            if (first > 0) pngRow(*e.image, first - 1, previous.data());
            uLong adler = adler32(0, nullptr, 0);
            for (int r = first; r < end; ++r) {
                uint8_t* row = line.data() + 1;
                pngRow(*e.image, r, row);
                if (r == 0) {
                    line[0] = 0;  // nothing above: None
                    memcpy(previous.data(), row, e.rowBytes);
                } else {
                    line[0] = 2;  // Up
                    for (size_t i = 0; i < e.rowBytes; ++i) {
                        // The raw byte is saved before the difference overwrites it, as the next
                        // row is filtered against raw values. Differences wrap modulo 256: 10
                        // below 250 is stored as 16.
                        uint8_t v = row[i];
                        row[i] = (uint8_t)(v - previous[i]);
                        previous[i] = v;
                    }
                }
                // The checksum runs over the filtered row with its filter byte, which is what a
                // decoder sees after inflating.
                adler = adler32_z(adler, line.data(), line.size());
                z.next_in = line.data();
                z.avail_in = (uInt)line.size();
                // The sync flush ends a band on a byte boundary without marking the stream's end,
                // so the next band can simply follow. Z_FINISH marks the end and must come in the
                // last band alone.
                int flush = r + 1 < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
                for (;;) {
                    if (z.avail_out == 0) {
                        // Growing may move the buffer, so next_out is set anew from the bytes
                        // already used.
                        size_t used = band->deflated.size();
                        band->deflated.resize(used * 2);
                        z.next_out = band->deflated.data() + used;
                        z.avail_out = (uInt)(band->deflated.size() - used);
                    }
                    int result = deflate(&z, flush);
                    if (result == Z_STREAM_ERROR) return false;
                    // A full output buffer may hide pending bytes, so a row or flush counts as
                    // complete only when input is used up and output space remains. The end of the
                    // stream has its own result, and deflate is called until it appears.
                    if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) break;
                }
            }
            band->deflated.resize(band->deflated.size() - z.avail_out);
            band->adler = adler;
            band->length = (uLong)filtered;
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
};

// Claims the next band under the lock and deflates it without the lock. With 4 threads `ahead` is
// 8: bands 0 to 7 may start before band 0 is written, and band 8 waits for that. This limits the
// deflated data held in memory when the output is slow.
void runWorker(PngEncoder* e) {
    BandDeflater deflater;
    std::unique_lock<std::mutex> lock(e->mutex);
    for (;;) {
        while (!e->stop && e->next < e->bandCount && e->next >= e->written + e->ahead) e->changed.wait(lock);
        if (e->stop || e->next >= e->bandCount) return;
        int k = e->next++;
        lock.unlock();
        // The band is this thread's alone until it is done.
        bool ok = deflater.run(*e, k, &e->bands[k]);
        lock.lock();
        e->bands[k].done = true;
        e->bands[k].failed = !ok;
        // Wakes all waiters, since the writer and the other workers share one condition and a
        // single wake-up could reach the wrong one.
        e->changed.notify_all();
    }
}

// Threads for the writer: WISP_THREADS when it holds a number 1..64, else the processors.
int pngThreadCount() {
    // Zero means that the text gave no usable count; the processor count then applies, up to the
    // same limit.
    int n = threadCountFromText(getenv("WISP_THREADS"));
    if (n) return n;
    n = processorsAvailable();
    return n > kMaxRenderThreads ? kMaxRenderThreads : n;
}

// Writes the image data, band by band, in order; stops at the next band on a signal.
bool writeImageData(PngSink& sink, const standin::Image& image) {
    PngEncoder e;
    e.image = &image;
    e.rowBytes = image.rowBytes();
    // The + 1 is the filter byte. At 3000 bytes a row, 262144 / 3001 gives 87 rows a band, and
    // 1000 rows make 12 bands. A row longer than a band still gets a band of its own.
    size_t rows = kBandBytes / (e.rowBytes + 1);
    e.bandRows = rows < 1 ? 1 : rows > (size_t)image.height ? image.height : (int)rows;
    e.bandCount = (image.height + e.bandRows - 1) / e.bandRows;
    try {
        e.bands.resize(e.bandCount);
    } catch (const std::bad_alloc&) {
        sink.message = "out of memory";
        return false;
    }
    int threads = pngThreadCount();
    // More threads than bands would find nothing to do; a single band is deflated by the writer
    // itself.
    if (threads > e.bandCount) threads = e.bandCount;
    std::vector<std::thread> workers;
    BandDeflater own;  // the writer's, when no worker runs
    if (threads > 1) {
        e.ahead = threads * 2;
        // Started with signals held, the workers keep them held: signals come to this thread.
        holdSignals(true);
        try {
            for (int t = 0; t < threads; ++t) workers.emplace_back(runWorker, &e);
        } catch (const std::exception&) {
            // As many as could be had; none, and the writer deflates alone.
        }
        holdSignals(false);
    }
    // Read as one big-endian number, zlib's two header bytes must be a multiple of 31: 0x7801 is
    // 30721, or 31 * 991.
    const uint8_t header[2] = {0x78, 0x01};  // deflate, 32 KiB window, fastest
    uLong adler = adler32(0, nullptr, 0);
    bool ok = true;
    for (int k = 0; k < e.bandCount && ok; ++k) {
        Band& band = e.bands[k];
        if (workers.empty()) {
            // An interruption is treated as a failed band; the message below tells it from lack of
            // memory.
            if (interruptRequested() || !own.run(e, k, &band)) band.failed = true;
        } else {
            std::unique_lock<std::mutex> lock(e.mutex);
            // The writer's thread watches for signals; the workers stop at their next band.
            while (!band.done && !interruptRequested()) e.changed.wait_for(lock, std::chrono::milliseconds(20));
            if (!band.done) {
                band.failed = true;
                e.stop = true;
                e.changed.notify_all();
            }
        }
        if (band.failed) {
            sink.message = interruptRequested() ? "interrupted" : "out of memory";
            ok = false;
            break;
        }
        // Joins the checksums without reading the data again. It needs the length of the band
        // being appended and works only in stream order.
        adler = adler32_combine(adler, band.adler, (z_off_t)band.length);
        uint8_t check[4];
        putBig32(check, (uint32_t)adler);
        bool last = k + 1 == e.bandCount;
        // The zlib header goes in front of band 0 and the checksum behind the last band; an image
        // of one band carries both in its single chunk.
        ok = writeChunk(sink, "IDAT",
                        {{header, k == 0 ? sizeof header : 0},
                         {band.deflated.data(), band.deflated.size()},
                         {check, last ? sizeof check : 0}});
        // Swapping with an empty vector gives the memory back at once, where clear() would keep
        // its capacity.
        std::vector<uint8_t>().swap(band.deflated);
        if (!workers.empty()) {
            std::lock_guard<std::mutex> lock(e.mutex);
            // Moves the workers' limit on by one band, after this band's memory has been released.
            e.written = k + 1;
            e.changed.notify_all();
        }
    }
    // Also reached after a failure. The workers hold a pointer to `e`, so they must be stopped and
    // joined before it goes out of scope.
    if (!workers.empty()) {
        {
            std::lock_guard<std::mutex> lock(e.mutex);
            e.stop = true;
            e.changed.notify_all();
        }
        for (std::thread& t : workers) t.join();
    }
    return ok;
}

// Emits the signature, IHDR, the chunks from before the image data, the data, the later chunks and
// IEND. The order matters to readers: colour chunks such as gAMA and iCCP must precede the image
// data.
bool encodePng(PngSink& sink, const standin::Image& image, const PngChunks& chunks) {
    if (image.width < 1 || image.height < 1 || image.width > kMaxImageSide || image.height > kMaxImageSide) {
        sink.message = "an image of " + sizeText(image.width, image.height) + " pixels can't be a PNG";
        return false;
    }
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!sink.write(signature, sizeof signature)) return false;
    uint8_t ihdr[13];
    putBig32(ihdr, (uint32_t)image.width);
    putBig32(ihdr + 4, (uint32_t)image.height);
    ihdr[8] = (uint8_t)(image.bytesPerSample * 8);
    // PNG's colour type is a sum: 0 for grey or 2 for RGB, plus 4 for alpha, so RGB with alpha is
    // 6.
    ihdr[9] = (uint8_t)((image.colourPlanes == 1 ? 0 : 2) | (image.alpha ? 4 : 0));
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filters, not interlaced
    if (!writeChunk(sink, "IHDR", {{ihdr, sizeof ihdr}})) return false;
    for (const PngChunk& c : chunks)
        if (!c.afterImageData && !writeChunk(sink, c.name, {{c.data.data(), c.data.size()}})) return false;
    if (!writeImageData(sink, image)) return false;
    for (const PngChunk& c : chunks)
        if (c.afterImageData && !writeChunk(sink, c.name, {{c.data.data(), c.data.size()}})) return false;
    return writeChunk(sink, "IEND", {});
}

}  // namespace

// "Out.PNG" counts as png because case is folded. When the last dot is in a folder name, as in
// "a.b/c", the extension becomes "b/c" and the format unknown.
FileFormat fileFormat(const std::string& path) {
    if (path == "-") return FileFormat::png;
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
    // Samples above the host's maximum are clamped, so the result fits 16 bits and the product
    // stays below 2^32. Adding half the divisor rounds to nearest: 1 gives 2, and 32768 gives
    // 65535.
    if (sample > 32768) sample = 32768;
    return (uint16_t)((sample * 65535u + 16384u) >> 15);
}

// Rounds to nearest with numerator and denominator doubled, which turns the half into a whole
// 65535. Both 1 and 2 give 1, and 65535 gives 32768. A host sample sent through hostToPng16 and
// back returns unchanged.
uint16_t pngToHost16(uint32_t sample) { return (uint16_t)(((uint64_t)sample * 65536u + 65535u) / 131070u); }

bool readPng(const std::string& path, standin::Image* image, PngChunks* chunks, std::string* error,
             const PngReadLimits* limits) {
    const bool fromStdin = path == "-";
    const std::string name = fromStdin ? std::string("standard input") : path;
    PngIo io;
    std::vector<uint8_t> input;
    FILE* file = stdin;
    uint64_t fileBytes = 0;
    if (!fromStdin) {
        file = fopen(path.c_str(), "rb");
        if (!file) {
            *error = "cannot read " + path + ": " + strerror(errno);
            return false;
        }
    }
    // Only regular files are read as they are needed; anything else is read whole first, so that
    // its image data can be counted before the pixels are allocated.
    const bool buffered = fromStdin || !fileSize(path, &fileBytes);
    unsigned char signature[8];
    bool isPng = fread(signature, 1, 8, file) == 8 && png_sig_cmp(signature, 0, 8) == 0;
    std::string readError;
    if (isPng && buffered) {
        uint64_t most = limits ? limits->maxInputBytes : UINT64_MAX;
        input.assign(signature, signature + 8);
        const size_t step = 1 << 16;
        try {
            for (;;) {
                size_t used = input.size();
                input.resize(used + step);
                size_t got = fread(input.data() + used, 1, step, file);
                input.resize(used + got);
                if (input.size() > most) {
                    readError = name + " holds more than the " + byteText(most) + " of memory this process can have";
                    break;
                }
                if (got < step) break;
            }
        } catch (const std::bad_alloc&) {
            readError = name + " holds more than the " + byteText(input.size()) + " of memory this process could get";
        }
        if (readError.empty() && ferror(file)) readError = "cannot read " + name + ": " + strerror(errno);
        io.data = input.data();
        io.size = input.size();
        io.offset = 8;
    }
    if (isPng && !buffered)
        io.file = file;
    else if (!fromStdin)
        fclose(file);
    if (!isPng) {
        *error = name + " is not a PNG file";
        return false;
    }
    if (!readError.empty()) {
        *error = readError;
        return false;
    }
    uint64_t imageData = io.file ? imageDataBytesOfFile(io.file) : imageDataBytesOfMemory(io.data, io.size);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> rows;
    PngChunks kept;
    bool ok = png && info &&
              decodePng(png, info, &io, io.file ? fileBytes : io.size, imageData, image, &rows,
                        chunks ? &kept : nullptr, limits);
    png_destroy_read_struct(&png, &info, nullptr);
    if (io.file) fclose(io.file);
    if (!ok) {
        *image = standin::Image();
        *error = name + ": " + io.message;
        return false;
    }
    if (chunks) chunks->swap(kept);
    return true;
}

// A raw file has no header, so the caller's layout is the only description and the size must match
// exactly: 100 x 50 pixels of 3 bytes need 15000. The comparison comes before the allocation.
bool readRaw(const std::string& path, const standin::Image& layout, standin::Image* image, std::string* error) {
    uint64_t size = 0;
    if (!fileSize(path, &size)) {
        *error = "cannot read " + path;
        return false;
    }
    uint64_t expected = (uint64_t)layout.width * (uint64_t)layout.height * (uint64_t)layout.pixelBytes();
    if (size != expected) {
        *error = path + " holds " + std::to_string(size) + " bytes, but " + sizeText(layout.width, layout.height) +
                 " " + standin::modeName(layout.colourPlanes, layout.bytesPerSample) +
                 (layout.alpha ? " with alpha" : "") + " needs " + std::to_string(expected);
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
    // Catches a file that became shorter after its size was taken.
    if (got != image->pixels.size()) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}

// Success means only that the bytes reached `file`; nothing appears under the final name until
// commitAll.
bool writePng(const standin::Image& image, const PngChunks& chunks, OutputFile& file, std::string* error) {
    PngSink sink;
    sink.out = &file;
    bool ok = encodePng(sink, image, chunks);
    if (!ok) *error = sink.message;
    return ok;
}

bool writePng(const standin::Image& image, FILE* file, std::string* error) {
    PngSink sink;
    sink.file = file;
    bool ok = encodePng(sink, image, PngChunks());
    if (!ok) *error = sink.message;
    return ok;
}

bool writeRaw(const standin::Image& image, FILE* file, std::string* error) {
    if (fwrite(image.pixels.data(), 1, image.pixels.size(), file) != image.pixels.size()) {
        *error = strerror(errno);
        return false;
    }
    return true;
}

bool writeRaw(const standin::Image& image, OutputFile& file, std::string* error) {
    // In pieces, so that a signal stops it between them.
    const size_t piece = 1 << 20;
    for (size_t done = 0; done < image.pixels.size(); done += piece) {
        // The last piece is what remains: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
        size_t n = image.pixels.size() - done < piece ? image.pixels.size() - done : piece;
        if (!file.write(image.pixels.data() + done, n)) {
            *error = file.writeError();
            return false;
        }
    }
    return true;
}

// An output that was not committed leaves no temporary file behind, whichever way the run ends its
// scope.
OutputFile::~OutputFile() { discard(); }

// Drops any earlier output of this object first. For "-" no file is made: the bytes wait in
// memory, since what has gone to standard output can't be taken back.
bool OutputFile::open(const std::string& path, std::string* error) {
    discard();
    path_ = path;
    written_ = 0;
    errno_ = 0;
    stopped_ = false;
    if (path == "-") {
        toStdout_ = true;
        return true;
    }
    toStdout_ = false;
#ifdef _WIN32
    size_t slash = path.find_last_of("/\\");
#else
    size_t slash = path.find_last_of('/');
#endif
    // The temporary file goes into the target's folder, so the final rename stays on one file
    // system. Process id and slot keep names apart between runs and between the outputs of one
    // run.
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    temporary_ = folder + ".wispmarble-" + std::to_string(processId()) + "-" + std::to_string(slot_) + ".tmp";
    // Registered before the file is created, leaving no moment in which a signal would miss it;
    // removing a name that doesn't exist yet does no harm.
    setTemporaryFile(slot_, temporary_);
    file_ = fopen(temporary_.c_str(), "wb");
    if (!file_) {
        *error = "cannot write " + path + ": " + strerror(errno);
        setTemporaryFile(slot_, "");
        temporary_.clear();
        return false;
    }
    return true;
}

bool OutputFile::write(const void* data, size_t size) {
    // This check is how a signal stops the writers: they see an ordinary failure, and stopped_
    // makes writeError say "interrupted".
    if (interruptRequested()) {
        stopped_ = true;
        return false;
    }
    if (toStdout_) {
        try {
            memory_.insert(memory_.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        } catch (const std::bad_alloc&) {
            errno_ = ENOMEM;
            return false;
        }
    } else if (fwrite(data, 1, size, file_) != size) {
        errno_ = errno ? errno : EIO;
        return false;
    }
    written_ += size;
    // The callback gets the running total for this output, not the size of the piece just written.
    if (afterWrite) afterWrite(written_);
    return true;
}

std::string OutputFile::writeError() const {
    if (stopped_) return "interrupted";
    return std::string(strerror(errno_ ? errno_ : EIO));
}

bool OutputFile::closeFile(std::string* error) {
    if (!file_) return true;
    bool written = fflush(file_) == 0 && !ferror(file_);
    // Saved before fclose can change it. The close stands first in the next expression so that it
    // runs even after a failed flush.
    int code = errno;
    written = (fclose(file_) == 0) && written;
    file_ = nullptr;
    if (!written) *error = "cannot write " + path_ + ": " + strerror(code ? code : EIO);
    return written;
}

namespace {

// Standard output in pieces, so that a signal stops it between them.
bool writeStandardOutput(const std::vector<uint8_t>& bytes, std::string* error) {
    const size_t piece = 1 << 16;
    for (size_t done = 0; done < bytes.size(); done += piece) {
        size_t n = bytes.size() - done < piece ? bytes.size() - done : piece;
        if (!interruptRequested() && fwrite(bytes.data() + done, 1, n, stdout) == n && fflush(stdout) == 0) continue;
        *error = std::string("cannot write standard output: ") +
                 (interruptRequested() ? "interrupted" : strerror(errno));
        return false;
    }
    if (fflush(stdout) == 0) return true;
    *error = std::string("cannot write standard output: ") + strerror(errno);
    return false;
}

}  // namespace

bool OutputFile::commitAll(OutputFile* const* files, int count, std::string* error) {
    bool ok = true;
    for (int k = 0; k < count && ok; ++k) ok = files[k]->closeFile(error);
    // Standard output takes its bytes first: what it took can't be taken back, so what would stop
    // a rename is looked for before, and the files are renamed only once it took them all.
    bool sending = false;
    for (int k = 0; k < count; ++k) sending = sending || files[k]->toStdout_;
    for (int k = 0; k < count && ok && sending; ++k)
        if (!files[k]->toStdout_) ok = replaceable(files[k]->path_, error);
    for (int k = 0; k < count && ok; ++k)
        if (files[k]->toStdout_) ok = writeStandardOutput(files[k]->memory_, error);
    holdSignals(true);
    if (ok && interruptRequested()) ok = false;
    // Each file that stood under a name is kept beside it until all are renamed, and comes back
    // when one fails.
    std::vector<OutputFile*> renamed;
    for (int k = 0; k < count && ok; ++k) {
        OutputFile& f = *files[k];
        if (f.toStdout_) continue;
        f.backup_ = f.temporary_.substr(0, f.temporary_.size() - 4) + "-old.tmp";
        ok = replaceFile(f.temporary_, f.path_, f.backup_, &f.kept_, error);
        if (ok) {
            setTemporaryFile(f.slot_, "");
            f.temporary_.clear();
            renamed.push_back(&f);
        }
    }
    if (!ok) {
        for (size_t k = renamed.size(); k-- > 0;)
            restoreFile(renamed[k]->path_, renamed[k]->backup_, renamed[k]->kept_);
        for (int k = 0; k < count; ++k) files[k]->discard();
        holdSignals(false);
        return false;
    }
    for (OutputFile* f : renamed)
        if (f->kept_) remove(f->backup_.c_str());
    for (int k = 0; k < count; ++k) std::vector<uint8_t>().swap(files[k]->memory_);
    ignoreSignals();
    return true;
}

// May be called repeatedly, and does nothing to a committed file because its temporary name is
// empty by then. The file is closed before it is removed, as Windows can't delete an open one.
void OutputFile::discard() {
    if (file_) fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) {
        remove(temporary_.c_str());
        setTemporaryFile(slot_, "");
    }
    temporary_.clear();
    std::vector<uint8_t>().swap(memory_);
}

}  // namespace cli
