// The PNG and .raw readers. Any image the program can hold, written and read back, comes back
// exactly (layout and every sample); any bytes read as a PNG file or as a .raw file of any
// layout either are refused with a message or give an image of a supported layout whose
// samples fit the layout.
#include <string>

#include "cli/CliPlatform.h"
#include "cli/ImageFiles.h"
#include "fuzz/FuzzSupport.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using standin::Image;

std::string scratchPath(const char* extension) {
#if defined(_WIN32)
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    std::string base = folder;
#else
    const char* tmp = getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/";
#endif
    return base + "wisp-fuzz-" + std::to_string(cli::processId()) + extension;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

bool sameImage(const Image& a, const Image& b) {
    return a.width == b.width && a.height == b.height && a.colourPlanes == b.colourPlanes && a.alpha == b.alpha &&
           a.bytesPerSample == b.bytesPerSample && a.pixels == b.pixels;
}

void checkLayout(const Image& image) {
    FUZZ_CHECK(image.width >= 1 && image.width <= cli::kMaxImageSide);
    FUZZ_CHECK(image.height >= 1 && image.height <= cli::kMaxImageSide);
    FUZZ_CHECK(image.colourPlanes == 1 || image.colourPlanes == 3);
    FUZZ_CHECK(image.bytesPerSample == 1 || image.bytesPerSample == 2);
    FUZZ_CHECK(image.pixels.size() == image.rowBytes() * (size_t)image.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Bytes in(data, size);
    const uint8_t shape = in.byte();
    const int width = 1 + in.byte() % 24, height = 1 + in.byte() % 24;
    Image image = standin::blankImage(width, height, shape & 1 ? 3 : 1, (shape & 2) != 0, shape & 4 ? 2 : 1);
    const uint32_t full = image.bytesPerSample == 2 ? 32768 : 255;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            for (int p = 0; p < image.planes(); ++p) image.setSample(r, c, p, in.u16() % (full + 1));

    const std::string png = scratchPath(".png"), raw = scratchPath(".raw");
    for (bool asPng : {true, false}) {
        const std::string& path = asPng ? png : raw;
        FILE* file = fopen(path.c_str(), "wb");
        FUZZ_CHECK(file);
        std::string error;
        FUZZ_CHECK(asPng ? cli::writePng(image, file, &error) : cli::writeRaw(image, file, &error));
        FUZZ_CHECK(fclose(file) == 0);
        Image back;
        FUZZ_CHECK(asPng ? cli::readPng(path, &back, &error) : cli::readRaw(path, image, &back, &error));
        FUZZ_CHECK(sameImage(back, image));
    }

    // The rest of the input as a file of its own.
    const std::string hostile = in.rest();
    FUZZ_CHECK(writeFile(png, hostile) && writeFile(raw, hostile));
    Image read;
    std::string error;
    // The reader bounds what a header may make it allocate by what the file can hold.
    if (cli::readPng(png, &read, &error))
        checkLayout(read);
    else
        FUZZ_CHECK(!error.empty());
    if (cli::readRaw(raw, image, &read, &error)) {
        checkLayout(read);
        FUZZ_CHECK(read.pixels.size() == hostile.size());
    } else {
        FUZZ_CHECK(!error.empty());
    }
    remove(png.c_str());
    remove(raw.c_str());
    return 0;
}
