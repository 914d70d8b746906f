// wispmarble render: the stand-in host repeats the filter without the dialog on one document.
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>

#include "cli/CliPlatform.h"
#include "cli/Commands.h"
#include "cli/DialogHost.h"
#include "cli/Flags.h"
#include "cli/ImageFiles.h"
#include "cli/Memory.h"
#include "cli/RowWriter.h"
#include "cli/Values.h"
#include "cli/Warnings.h"
#include "state/Parameters.h"
#include "standin/DescriptorFile.h"
#include "standin/DescriptorSuite.h"
#include "standin/Host.h"
#include "standin/HostProfiles.h"
#include "standin/Pipl.h"
#include "standin/PluginLoader.h"

namespace cli {

namespace {

struct RenderOptions {
    bool help = false;
    std::string input;
    std::string output;
    std::string plugin;
    long width = 0, height = 0;  // 0: not given
    std::string mode = "rgb8";
    bool modeGiven = false;
    bool alpha = false;
    bool rectGiven = false;
    VRect rect = {0, 0, 0, 0};
    bool stream = false;  // tests: the document streamed whatever its size
    long maxSpace = 0;    // tests: the host's maxSpace in bytes
    PSRGBColor foreground = {0, 0, 0};
    PSRGBColor background = {65535, 65535, 65535};
    // The block the host hands in; the plug-in's defaults unless a flag sets a field.
    NoiseParameters parameters = {2.5f, 2.5f, 0.5f, 5, 0, 0, 0};
    const standin::HostProfile* host = nullptr;  // null: not given
    int proxy = 1;                               // After Effects' proxy: 1, 2 or 4 (1/2, 1/4)
    // Tests: a signal delivered at a point of the run (after N polls, after N bytes of output,
    // once the document is loaded, or as the outputs are about to be committed).
    std::string testSignal;
    std::string testPoint;
    long testCount = -1;
    std::string play;     // descriptor file handed in as the playback; empty: none
    std::string record;   // where the descriptor handed back at finish goes; empty: nowhere
    bool dialog = false;  // the parameters selector first, so that the plug-in's dialog runs
    bool threadsGiven = false;
};

bool setSide(long* side, const std::string& value, std::string* error) {
    if (parseInteger(value, 1, kMaxImageSide, side, error)) return true;
    long beyond;
    std::string ignored;
    if (parseInteger(value, (long)kMaxImageSide + 1, 2147483647L, &beyond, &ignored))
        *error = value + " is beyond the largest document, " + std::to_string(kMaxImageSide) + " pixels per side";
    return false;
}

bool setInt16(int16* field, const std::string& value, std::string* error) {
    return parseIntegerParameter(value, field, error);
}

typedef Flag<RenderOptions> RenderFlag;

const RenderFlag kRenderFlags[] = {
    {"--input", nullptr, "FILE",
     "the document to filter: PNG (gray or RGB, 8 or 16\n"
     "bits; alpha becomes the transparency plane; \"-\" reads\n"
     "it from standard input) or .raw (its layout given by\n"
     "--width, --height, --mode and --alpha). The result\n"
     "keeps a PNG's colour chunks (iCCP, sRGB, gAMA, cHRM),\n"
     "text chunks and pHYs. 16-bit samples pass through the\n"
     "host's 0..32768 (32769 levels): half of the 65536\n"
     "values come back one off",
     [](RenderOptions& o, const std::string& v, std::string*) {
         o.input = v;
         return true;
     }},
    {"--width", nullptr, "W",
     "width of a blank canvas or a .raw input, 1..2000000\n"
     "(beyond 32767 through the host's 32-bit\n"
     "coordinates)",
     [](RenderOptions& o, const std::string& v, std::string* e) { return setSide(&o.width, v, e); }},
    {"--height", nullptr, "H", "height of a blank canvas or a .raw input, 1..2000000",
     [](RenderOptions& o, const std::string& v, std::string* e) { return setSide(&o.height, v, e); }},
    {"--mode", nullptr, "MODE", "gray8, rgb8 (default), gray16 or rgb48 (16-bit\nsamples 0..32768)",
     [](RenderOptions& o, const std::string& v, std::string* e) {
         int planes, bytes;
         if (!standin::parseMode(v, &planes, &bytes)) {
             *e = "'" + v + "' is not one of gray8, rgb8, gray16, rgb48";
             return false;
         }
         o.mode = v;
         o.modeGiven = true;
         return true;
     }},
    {"--alpha", nullptr, nullptr, "the document has a transparency plane (a blank\ncanvas is then fully opaque)",
     [](RenderOptions& o, const std::string&, std::string*) {
         o.alpha = true;
         return true;
     }},
    {"--rect", nullptr, "T,L,B,R",
     "filter rectangle in pixels, bottom and right\n"
     "exclusive (default: the whole image)",
     [](RenderOptions& o, const std::string& v, std::string* e) {
         o.rectGiven = true;
         return parseWideRect(v, &o.rect, e);
     }},
    {"--fg", nullptr, "COLOUR",
     "the host's foreground colour, shown where the noise\n"
     "is low (default black): #rgb, #rrggbb, #rrrrggggbbbb\n"
     "(16-bit), a CSS colour name (navy, steelblue, ...)\n"
     "or R,G,B of 16-bit components 0..65535",
     [](RenderOptions& o, const std::string& v, std::string* e) { return parseColour(v, &o.foreground, e); }},
    {"--bg", nullptr, "COLOUR", "the host's background colour, shown where the noise\nis high (default white)",
     [](RenderOptions& o, const std::string& v, std::string* e) { return parseColour(v, &o.background, e); }},
    {"--scale", nullptr, "S",
     "size of the pattern, not 0 (default 2.5). Dialog:\n"
     "magnification, 1st slider, 1..10",
     [](RenderOptions& o, const std::string& v, std::string* e) {
         return parseFloat(v, &o.parameters.scale, e) &&
                checkFloatParameter(v, o.parameters.scale, true, &o.parameters.scale, e);
     }},
    {"--x", nullptr, "X",
     "horizontal offset in pixels, int16 (default 0).\n"
     "Dialog: XPos, 2nd slider, -1000..1000",
     [](RenderOptions& o, const std::string& v, std::string* e) { return setInt16(&o.parameters.x, v, e); }},
    {"--y", nullptr, "Y",
     "vertical offset in pixels, int16 (default 0).\n"
     "Dialog: YPos, 3rd slider, -1000..1000",
     [](RenderOptions& o, const std::string& v, std::string* e) { return setInt16(&o.parameters.y, v, e); }},
    {"--z", nullptr, "Z",
     "offset along the third noise axis, int16 (default\n"
     "0): a seed, where small steps change little.\n"
     "Dialog: ZPos, 4th slider, -1000..1000",
     [](RenderOptions& o, const std::string& v, std::string* e) { return setInt16(&o.parameters.z, v, e); }},
    {"--octaves", nullptr, "N",
     "octaves summed, int16 (default 5). Dialog: octave,\n"
     "5th slider, 0..10",
     [](RenderOptions& o, const std::string& v, std::string* e) { return setInt16(&o.parameters.octaves, v, e); }},
    {"--lacunarity", "--dimension", "L",
     "frequency factor per octave (default 2.5). Dialog:\n"
     "fractal dimension, 6th slider, 0..5",
     [](RenderOptions& o, const std::string& v, std::string* e) { return parseFloat(v, &o.parameters.lacunarity, e); }},
    {"--gain", nullptr, "G",
     "amplitude factor per octave (default 0.5). Dialog:\n"
     "gain, 7th slider, 0..1",
     [](RenderOptions& o, const std::string& v, std::string* e) { return parseFloat(v, &o.parameters.gain, e); }},
    {"--play", nullptr, "FILE",
     "play a recorded descriptor back without the dialog:\n"
     "its keys override the parameter flags, keys that it\n"
     "lacks keep the flags' values; its values keep the\n"
     "flags' rules",
     [](RenderOptions& o, const std::string& v, std::string*) {
         o.play = v;
         return true;
     }},
    {"--record", nullptr, "FILE",
     "write the descriptor that the plug-in hands back at\n"
     "finish (its seven parameters; \"-\": standard output);\n"
     "written with the result, only on success",
     [](RenderOptions& o, const std::string& v, std::string*) {
         o.record = v;
         return true;
     }},
    {"--dialog", nullptr, nullptr,
     "Win32 build: show the plug-in's dialog first, opened\n"
     "with the parameter flags' values; OK filters with\n"
     "what it shows, Cancel writes nothing. Needs a\n"
     "display: without DISPLAY, wine-run.sh refuses, or\n"
     "with WISP_XVFB=1 starts an invisible Xvfb",
     [](RenderOptions& o, const std::string&, std::string*) {
         o.dialog = true;
         return true;
     }},
    {"--host", nullptr, "HOST",
     "the host to imitate: other (default), photoshop,\n"
     "aftereffects, premiere or fireworks, or a host of\n"
     "another maker as its interface differs: affinity,\n"
     "psfilterpdn (Paint.NET), pspi (GIMP), pspihost\n"
     "(PhotoDemon), paintshoppro, irfanview, xnview,\n"
     "serif, photofiltre, elements. The Win32 build is\n"
     "the host that its file name makes it (a copy named\n"
     "Fireworks.exe is fireworks): the original kinds\n"
     "only through such a copy",
     [](RenderOptions& o, const std::string& v, std::string* e) {
         o.host = standin::findHostProfile(v);
         if (!o.host) *e = "'" + v + "' is not one of " + standin::hostProfileNames();
         return o.host != nullptr;
     }},
    {"--proxy", nullptr, "F",
     "with --host aftereffects: render as its proxy at\n"
     "F = 1 (default), 1/2 or 1/4 of the full resolution.\n"
     "The document is the full-resolution layer; the\n"
     "result is its proxy, F times its size rounded up",
     [](RenderOptions& o, const std::string& v, std::string* e) {
         if (v == "1")
             o.proxy = 1;
         else if (v == "1/2" || v == "0.5")
             o.proxy = 2;
         else if (v == "1/4" || v == "0.25")
             o.proxy = 4;
         else
             *e = "'" + v + "' is not one of 1, 1/2, 1/4";
         return e->empty();
     }},
    {"--plugin", nullptr, "FILE",
     "Win32 build: the filter module to load (default:\nWispMarbleCloud.8bf beside this program)",
     [](RenderOptions& o, const std::string& v, std::string*) {
         o.plugin = v;
         return true;
     }},
    {"--output", "-o", "OUT",
     "the result: .png, or .raw (the host's buffer:\n"
     "interleaved planes, rows packed, 16-bit samples\n"
     "little-endian 0..32768); \"-\" writes PNG to standard\n"
     "output (not to a terminal). Written only on success",
     [](RenderOptions& o, const std::string& v, std::string*) {
         o.output = v;
         return true;
     }},
    {"--threads", nullptr, "N",
     "threads the plug-in renders on and the PNG is\nwritten with, 1..64 (default: WISP_THREADS, else\nthe processors "
     "available)",
     [](RenderOptions& o, const std::string& v, std::string* e) {
         long n;
         if (!parseInteger(v, 1, 64, &n, e)) return false;
         o.threadsGiven = true;
         setEnvironment("WISP_THREADS", std::to_string(n));
         return true;
     }},
    {"--help", "-h", nullptr, "show this help",
     [](RenderOptions& o, const std::string&, std::string*) {
         o.help = true;
         return true;
     }},
    {"--interrupt-after-polls", nullptr, "N", nullptr,
     [](RenderOptions& o, const std::string& v, std::string* e) {
         o.testSignal = "INT";
         o.testPoint = "poll";
         return parseInteger(v, 0, 2147483647L, &o.testCount, e);
     }},
    {"--test-max-space", nullptr, "BYTES", nullptr,
     [](RenderOptions& o, const std::string& v, std::string* e) {
         return parseInteger(v, 1, 2147483647L, &o.maxSpace, e);
     }},
    {"--test-memory", nullptr, "BYTES", nullptr,
     [](RenderOptions&, const std::string& v, std::string* e) {
         long long bytes = 0;
         bool digits = !v.empty() && v.size() < 19;
         for (char c : v) digits = digits && c >= '0' && c <= '9';
         if (digits) bytes = atoll(v.c_str());
         if (bytes < 1) *e = "'" + v + "' is not a number of bytes";
         if (bytes >= 1) setMemoryAvailableForTests((uint64_t)bytes);
         return bytes >= 1;
     }},
    {"--test-cgroup-root", nullptr, "DIR", nullptr,
     [](RenderOptions&, const std::string& v, std::string*) {
         setControlGroupRootForTests(v);
         return true;
     }},
    {"--stream", nullptr, nullptr, nullptr,
     [](RenderOptions& o, const std::string&, std::string*) {
         o.stream = true;
         return true;
     }},
    {"--test-signal", nullptr, "SIGNAL:POINT:N", nullptr,
     [](RenderOptions& o, const std::string& v, std::string* e) {
         size_t a = v.find(':'), b = a == std::string::npos ? a : v.find(':', a + 1);
         if (b == std::string::npos) {
             *e = "'" + v + "' is not SIGNAL:POINT:N";
             return false;
         }
         o.testSignal = v.substr(0, a);
         o.testPoint = v.substr(a + 1, b - a - 1);
         if (!simulatedSignalKnown(o.testSignal)) {
             *e = "this build can't deliver SIG" + o.testSignal;
             return false;
         }
         if (o.testPoint != "load" && o.testPoint != "poll" && o.testPoint != "write" && o.testPoint != "commit") {
             *e = "'" + o.testPoint + "' is not one of load, poll, write, commit";
             return false;
         }
         return parseInteger(v.substr(b + 1), 0, 2147483647L, &o.testCount, e);
     }},
};

// The played values of the seven parameters keep the flags' rules: the plug-in would take any
// value, and one that the run could not record, or that a flag refuses, is refused before it.
bool checkPlayback(const standin::Descriptor& playback, std::string* error) {
    static const struct {
        DescriptorKeyID key;
        bool isFloat, isScale;
    } kKeys[] = {
        {PI_FOURCC('S', 'c', 'l', ' '), true, true},   {PI_FOURCC('L', 'c', 'n', 'y'), true, false},
        {PI_FOURCC('G', 'a', 'i', 'n'), true, false},  {PI_FOURCC('O', 'c', 't', 'v'), false, false},
        {PI_FOURCC('x', 'p', 'o', 's'), false, false}, {PI_FOURCC('y', 'p', 'o', 's'), false, false},
        {PI_FOURCC('z', 'p', 'o', 's'), false, false},
    };
    for (const standin::DescriptorItem& item : playback.items)
        for (const auto& k : kKeys) {
            // An item of another type is not read: the parameter keeps its value.
            if (item.key != k.key || item.type != (k.isFloat ? typeFloat : typeInteger)) continue;
            std::string name = "the played \"" + std::string(1, (char)(item.key >> 24)) + (char)(item.key >> 16) +
                               (char)(item.key >> 8) + (char)item.key + "\": ";
            bool ok;
            if (k.isFloat) {
                char text[32];
                snprintf(text, sizeof text, "%.9g", item.number);
                float narrowed;
                ok = checkFloatParameter(text, item.number, k.isScale, &narrowed, error);
            } else {
                int16 narrowed;
                ok = checkIntegerParameter(std::to_string(item.integer), item.integer, &narrowed, error);
            }
            if (!ok) {
                *error = name + *error;
                return false;
            }
        }
    return true;
}

// A bar on standard error while the plug-in reports progress; nothing when it is no terminal.
class ProgressBar {
   public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    ~ProgressBar() { clear(); }

    void show(int32 done, int32 total) {
        if (!enabled_ || total <= 0) return;
        int percent = done >= total ? 100 : done <= 0 ? 0 : (int)((int64_t)done * 100 / total);
        if (percent == shown_) return;
        shown_ = percent;
        const int width = 40;
        char bar[width + 1];
        int filled = percent * width / 100;
        for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
        bar[width] = 0;
        fprintf(stderr, "\rrendering [%s] %3d%%", bar, percent);
        fflush(stderr);
    }

    void clear() {
        if (!enabled_ || shown_ < 0) return;
        fprintf(stderr, "\r%60s\r", "");
        fflush(stderr);
        shown_ = -1;
    }

   private:
    bool enabled_;
    int shown_ = -1;
};

std::string resultText(int16 result) {
    const char* meaning = nullptr;
    switch (result) {
        case memFullErr: meaning = "out of memory"; break;
        case paramErr: meaning = "a request the host could not serve"; break;
        case filterBadParameters: meaning = "bad parameters"; break;
        case filterBadMode: meaning = "the filter does not work in this mode"; break;
        case userCanceledErr: meaning = "cancelled"; break;
        default: break;
    }
    return std::to_string(result) + (meaning ? std::string(" (") + meaning + ")" : std::string());
}

// The run's peak besides the document: the host's input and output copies of the filter
// rectangle (of one band with the host's 32-bit coordinates) where it makes them (`copies`:
// otherwise the plug-in works in views of the document), and the renderer's noise buffer (one
// float per pixel). Tried as separate blocks, as they are allocated, so that a run that can't
// fit is refused before it starts.
bool runFitsInMemory(const standin::Image& image, const VRect& rect, bool banded, int32 maxSpace, bool copies) {
    uint64_t width = (uint64_t)((int64_t)rect.right - rect.left), rows = (uint64_t)((int64_t)rect.bottom - rect.top);
    // About the plug-in's bands: its buffers and noise within maxSpace.
    if (banded && width > 0) {
        uint64_t band = (uint64_t)maxSpace / (width * (2 * image.pixelBytes() + sizeof(float)));
        if (band < 1) band = 1;
        if (band < rows) rows = band;
    }
    uint64_t pixels = width * rows;
    uint64_t copy = pixels * image.pixelBytes();
    uint64_t plane = pixels * sizeof(float);
    if (copy > SIZE_MAX || plane > SIZE_MAX) return false;
    const uint64_t sizes[3] = {plane, copies ? copy : 0, copies ? copy : 0};
    void* blocks[3] = {};
    bool fits = true;
    for (int k = 0; k < 3 && fits; ++k) fits = (blocks[k] = malloc((size_t)sizes[k])) != nullptr;
    for (void* block : blocks) free(block);
    return fits;
}

// What the run needs at its peak: the document when it is held, its proxy, and the buffers that
// runFitsInMemory tries.
uint64_t runMemoryNeed(const standin::Image& layout, const VRect& rect, bool banded, int32 maxSpace, bool held,
                       int proxy, bool copies) {
    uint64_t pixelBytes = (uint64_t)layout.pixelBytes();
    uint64_t width = (uint64_t)((int64_t)rect.right - rect.left), rows = (uint64_t)((int64_t)rect.bottom - rect.top);
    if (banded && width > 0) {
        uint64_t band = (uint64_t)maxSpace / (width * (2 * pixelBytes + sizeof(float)));
        if (band < 1) band = 1;
        if (band < rows) rows = band;
    }
    uint64_t need = width * rows * ((copies ? 2 * pixelBytes : 0) + sizeof(float));
    uint64_t document = (uint64_t)layout.width * (uint64_t)layout.height * pixelBytes;
    if (held) need += document;
    if (proxy > 1) need += document / ((uint64_t)proxy * proxy);
    return need;
}

// Documents larger than this are not held: their rows go to the output as the bands finish.
const uint64_t kHeldDocumentBytes = (uint64_t)1 << 30;

// Whether the host offers its 32-bit coordinates for a document of that size: the plug-in then
// renders in bands.
bool bandedRun(const standin::HostProfile& profile, int64_t width, int64_t height) {
    bool big = width > 32767 || height > 32767;
    return profile.bigDocuments == standin::BigDocuments::offered ||
           (profile.bigDocuments == standin::BigDocuments::beyond16Bits && big);
}

// A blank canvas streamed to a file instead of held, when it is too large to hold (or the tests
// ask for it) and the run goes in bands: a run in one piece needs the whole document in its
// buffers anyway.
bool streamsDocument(const RenderOptions& o, uint64_t documentBytes, bool banded) {
    return banded && o.input.empty() && o.output != "-" && !o.dialog && o.proxy == 1 &&
           (o.stream || documentBytes > kHeldDocumentBytes);
}

// Whether the host copies the plug-in's buffers: for the dialog, whose preview reads the input as
// it was, and for a document it streams instead of holding; else they are views of the document.
bool hostCopies(const RenderOptions& o, bool streamed) { return o.dialog || streamed; }

// Refuses a run of the document `layout` that needs more memory than this process can have,
// before the document is allocated.
bool runFitsAvailableMemory(const RenderOptions& o, const standin::HostProfile& profile, const standin::Image& layout,
                            bool held, std::string* error) {
    VRect rect = {0, 0, layout.height, layout.width};
    if (o.rectGiven) {
        // Clipped to the image; a rectangle outside it is refused later.
        rect.top = o.rect.top > 0 ? o.rect.top : 0;
        rect.left = o.rect.left > 0 ? o.rect.left : 0;
        rect.bottom = o.rect.bottom < layout.height ? o.rect.bottom : layout.height;
        rect.right = o.rect.right < layout.width ? o.rect.right : layout.width;
        if (rect.bottom < rect.top) rect.bottom = rect.top;
        if (rect.right < rect.left) rect.right = rect.left;
    }
    bool banded = bandedRun(profile, layout.width, layout.height);
    uint64_t need = runMemoryNeed(layout, rect, banded, o.maxSpace ? (int32)o.maxSpace : 256 << 20, held, o.proxy,
                                  hostCopies(o, !held));
    return memoryEnough(need,
                        "the " + std::to_string(layout.width) + "x" + std::to_string(layout.height) + " " +
                            standin::modeName(layout.colourPlanes, layout.bytesPerSample) +
                            (layout.alpha ? " image with alpha" : " image"),
                        error);
}

bool loadDocument(const RenderOptions& o, const standin::HostProfile& profile, standin::Image* image, PngChunks* chunks,
                  std::string* error) {
    int colourPlanes = 3, bytesPerSample = 1;
    standin::parseMode(o.mode, &colourPlanes, &bytesPerSample);
    if (!o.input.empty() && fileFormat(o.input) == FileFormat::png) {
        if (o.width || o.height || o.modeGiven || o.alpha) {
            *error = "a PNG input brings its own size and mode: drop --width, --height, --mode and --alpha";
            return false;
        }
        PngReadLimits limits;
        std::string limit;
        limits.maxInputBytes = memoryAvailable(&limit);
        limits.admit = [&](const standin::Image& layout, std::string* message) {
            return runFitsAvailableMemory(o, profile, layout, true, message);
        };
        return readPng(o.input, image, chunks, error, &limits);
    }
    if (!o.input.empty() && fileFormat(o.input) != FileFormat::raw) {
        *error = "--input " + o.input + ": the file name must end in .png or .raw (other formats through a pipe: " +
                 "convert FILE png:- | wispmarble render --input - ...)";
        return false;
    }
    if (!o.width || !o.height) {
        *error = o.input.empty() ? "give --input FILE, or --width and --height for a blank canvas"
                                 : "a .raw input needs --width and --height (and --mode, --alpha as it was written)";
        return false;
    }
    standin::Image layout;
    layout.width = (int)o.width;
    layout.height = (int)o.height;
    layout.colourPlanes = colourPlanes;
    layout.alpha = o.alpha;
    layout.bytesPerSample = bytesPerSample;
    uint64_t bytes = (uint64_t)layout.width * (uint64_t)layout.height * layout.pixelBytes();
    bool streamed = o.input.empty() && streamsDocument(o, bytes, bandedRun(profile, layout.width, layout.height));
    if (!runFitsAvailableMemory(o, profile, layout, !streamed, error)) return false;
    if (!o.input.empty()) return readRaw(o.input, layout, image, error);
    if (streamed) {
        *image = layout;
        return true;
    }
    std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    if (bytes > SIZE_MAX) {
        *error = size + " pixels are too large for memory";
        return false;
    }
    try {
        *image = standin::blankImage(layout.width, layout.height, colourPlanes, o.alpha, bytesPerSample);
    } catch (const std::bad_alloc&) {
        *error = size + " pixels are too large for memory";
        return false;
    }
    return true;
}

// After Effects hands a proxy the layer scaled down by `factor`: each pixel the mean of the
// factor x factor pixels it covers (fewer at the right and bottom edges).
standin::Image proxyImage(const standin::Image& full, int factor) {
    standin::Image proxy = standin::blankImage((full.width + factor - 1) / factor, (full.height + factor - 1) / factor,
                                               full.colourPlanes, full.alpha, full.bytesPerSample);
    for (int r = 0; r < proxy.height; ++r)
        for (int c = 0; c < proxy.width; ++c)
            for (int p = 0; p < full.planes(); ++p) {
                uint64_t sum = 0, count = 0;
                for (int y = r * factor; y < full.height && y < (r + 1) * factor; ++y)
                    for (int x = c * factor; x < full.width && x < (c + 1) * factor; ++x, ++count)
                        sum += full.sample(y, x, p);
                proxy.setSample(r, c, p, (uint32_t)((sum + count / 2) / count));
            }
    return proxy;
}

// The rectangle's proxy: the pixels that cover any of its own.
Rect proxyRect(const VRect& r, int factor) {
    return Rect{(int16)(r.top / factor), (int16)(r.left / factor), (int16)((r.bottom + factor - 1) / factor),
                (int16)((r.right + factor - 1) / factor)};
}

struct LoadedModule {
    standin::LoadedPlugin plugin;
    ~LoadedModule() { standin::unloadPlugin(&plugin); }
};

// As a host decides from the PiPL before it calls the filter. The native build links the core
// without its resources: there is no PiPL to ask.
bool modeEnabled(const standin::LoadedPlugin& plugin, const standin::Image& image, std::string* error) {
    if (plugin.pipl.empty()) return true;
    const standin::FilterFacts& facts = plugin.facts;  // as the loader read them for this host
    if (standin::modeEnabled(facts, image.imageMode())) return true;
    *error = std::string("the plug-in does not filter ") + standin::modeName(image.colourPlanes, image.bytesPerSample) +
             " images: its PiPL enables " + standin::enabledModesText(facts.enabledModes);
    return false;
}

// The host this run imitates; null with a message when the build can't be that host.
const standin::HostProfile* chooseHost(const RenderOptions& o, std::string* error) {
    int fixed = fixedHostKind();
    if (fixed < 0) return o.host ? o.host : standin::findHostProfile("other");
    const standin::HostProfile* own = standin::hostProfileForKind(fixed);
    if (o.host && o.host->hostKind == fixed) return o.host;
    if (o.host) {
        *error = std::string("--host ") + o.host->name + ": the plug-in identified this program as '" + own->name +
                 "' from its file name; run a copy named " + o.host->executableName;
        return nullptr;
    }
    return own;
}

}  // namespace

void printRenderHelp(FILE* out) {
    fprintf(out,
            "usage: wispmarble render [--input FILE | --width W --height H] [--mode MODE]\n"
            "         [--alpha] [--rect T,L,B,R] [--fg COLOUR] [--bg COLOUR] [--scale S]\n"
            "         [--x X] [--y Y] [--z Z] [--octaves N] [--lacunarity L] [--gain G]\n"
            "         [--play FILE] [--record FILE] [--dialog] [--host HOST] [--proxy F]\n"
            "         [--plugin FILE] [--threads N] -o OUT\n\n"
            "Runs the filter as a host repeating it without its dialog (or, with --dialog,\n"
            "from the menu with it): the seven parameter flags fill the parameter block that\n"
            "the host hands in, in the order of the dialog's sliders. X, Y and Z choose the\n"
            "part of the pattern; Z acts as a seed. Ctrl-C cancels (exit status 130),\n"
            "SIGTERM and SIGHUP stop at once (143, 129); nothing is written then.\n\n"
            "  wispmarble render --width 512 --height 256 --fg navy --bg '#e8eef7' -o a.png\n"
            "  wispmarble render --input - --scale 4 -o - <photo.png | convert png:- out.jpg\n\n");
    printFlags(out, kRenderFlags);
}

namespace {

RenderOptions* testOptions;

void deliverTestSignal(const char* point, uint64_t count) {
    RenderOptions& o = *testOptions;
    if (o.testPoint == point && count >= (uint64_t)o.testCount) {
        o.testPoint.clear();  // once
        simulateSignal(o.testSignal);
    }
}

// The status of a run that a signal stopped; ends the program as the signal would.
int signalled() {
    int status = interruptStatus();
    fail(status, "cancelled; nothing written");
    return endForSignal();
}

// A failure to write: the signal's when one came (it interrupted the write), else `message`.
int failUnlessSignalled(int status, const std::string& message) {
    if (interruptRequested()) return signalled();
    return fail(status, message);
}

int renderDocument(RenderOptions& o) {
    std::string error;
    if (o.output.empty()) return fail(kExitUsage, "give the output file with -o OUT (or -o - for standard output)");
    FileFormat outputFormat = fileFormat(o.output);
    if (outputFormat == FileFormat::unknown)
        return fail(kExitUsage, "-o " + o.output +
                                    ": the file name must end in .png or .raw (other formats through a pipe: " +
                                    "wispmarble render ... -o - | convert png:- FILE)");
    if (o.output == "-" && stdoutIsTerminal())
        return fail(kExitUsage, "-o -: standard output is a terminal; pipe it into a program or give a file name");
    // The input, the output and the recording: no two of them may be the same file.
    const struct {
        const char* flag;
        const std::string& name;
        int stream;
    } names[3] = {{"--input", o.input, 0}, {"--record", o.record, 1}, {"-o", o.output, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (!names[i].name.empty() && !names[j].name.empty() &&
                sameFile(names[i].name, names[i].stream, names[j].name, names[j].stream))
                return fail(kExitUsage, std::string(names[i].flag) + " " + names[i].name + " and " + names[j].flag +
                                            " " + names[j].name + " name the same file");
    for (int i = 1; i < 3; ++i)
        if (!names[i].name.empty() && names[i].name != "-" && specialFile(names[i].name))
            return fail(kExitUsage, std::string(names[i].flag) + " " + names[i].name +
                                        ": not a regular file, which the result would replace; give a file name, or - "
                                        "for standard output");
    if (!o.plugin.empty() && !loadsPluginFile())
        return fail(kExitUsage, "--plugin: this build links the plug-in; only the Win32 build loads a module");
    if (o.dialog && !loadsPluginFile())
        return fail(
            kExitUsage,
            "--dialog: this build links the plug-in without its windows; only the Win32 build shows the dialog");
    const standin::HostProfile* profile = chooseHost(o, &error);
    if (!profile) return fail(kExitUsage, error);
    if (o.proxy != 1 && profile->hostKind != standin::findHostProfile("aftereffects")->hostKind)
        return fail(kExitUsage, "--proxy: only After Effects renders proxies; add --host aftereffects");
    if (profile->parametersEveryRun && !o.dialog)
        return fail(kExitUsage,
                    std::string("--host ") + profile->name + ": " + profile->title +
                        " calls the parameters selector on every run, which opens the dialog: add --dialog" +
                        (loadsPluginFile() ? "" : " (the Win32 build shows it)"));
    if (o.proxy != 1 && o.dialog)
        return fail(kExitUsage, "--proxy: After Effects shows the dialog at full resolution; drop --dialog or --proxy");
    standin::Descriptor playback;
    if (!o.play.empty() && !standin::loadDescriptorFile(o.play, &playback, &error)) return fail(kExitUsage, error);
    if (!o.play.empty() && !checkPlayback(playback, &error)) return fail(kExitUsage, "--play " + o.play + ": " + error);

    standin::Image image;
    PngChunks chunks;
    if (!loadDocument(o, *profile, &image, &chunks, &error)) return fail(kExitUsage, error);
    deliverTestSignal("load", 0);
    if (interruptRequested()) return signalled();
    if (!o.rectGiven) o.rect = VRect{0, 0, image.height, image.width};
    const VRect& r = o.rect;
    if (r.top < 0 || r.left < 0 || r.top >= r.bottom || r.left >= r.right || r.bottom > image.height ||
        r.right > image.width)
        return fail(kExitUsage, "--rect " + std::to_string(r.top) + "," + std::to_string(r.left) + "," +
                                    std::to_string(r.bottom) + "," + std::to_string(r.right) +
                                    " is not a non-empty rectangle inside the " + std::to_string(image.width) + "x" +
                                    std::to_string(image.height) + " image");
    const bool big = image.width > 32767 || image.height > 32767;
    if (big && profile->bigDocuments == standin::BigDocuments::absent)
        return fail(kExitUsage, std::string("--host ") + profile->name + ": " + profile->title +
                                    " has no 32-bit coordinates, which a document beyond 32767 pixels a side needs");
    if (big && o.proxy != 1)
        return fail(kExitUsage, "--proxy: After Effects' proxies here are of documents up to 32767 pixels a side");
    const bool banded = bandedRun(*profile, image.width, image.height);
    const bool streamed = image.pixels.empty();
    if (!runFitsInMemory(image, o.rect, banded, o.maxSpace ? (int32)o.maxSpace : 256 << 20, hostCopies(o, streamed)))
        return fail(kExitUsage, "the " + std::to_string(image.width) + "x" + std::to_string(image.height) + " " +
                                    standin::modeName(image.colourPlanes, image.bytesPerSample) +
                                    " image is too large for memory");

    LoadedModule module;
    if (!standin::loadPlugin(o.plugin.empty() ? standin::defaultPluginPath() : o.plugin, &module.plugin, &error))
        return fail(kExitUsage, error);
    if (!modeEnabled(module.plugin, image, &error)) return fail(kExitUsage, error);
    if (!module.plugin.pipl.empty() && !standin::documentSizeEnabled(module.plugin.facts, image.height, image.width))
        return fail(kExitUsage, "the plug-in does not filter documents of " + std::to_string(image.width) + "x" +
                                    std::to_string(image.height) + " pixels: its PiPL allows up to " +
                                    std::to_string(module.plugin.facts.maxColumns) + "x" +
                                    std::to_string(module.plugin.facts.maxRows));
    if (!standin::profileOffersMode(*profile, image.colourPlanes, image.bytesPerSample))
        return fail(kExitUsage, std::string("--host ") + profile->name + ": " + profile->title + " offers filters no " +
                                    standin::modeName(image.colourPlanes, image.bytesPerSample) + " images");

    std::unique_ptr<DialogHost> windows(o.dialog ? new DialogHost() : nullptr);
    if (windows && !windows->available())
        return fail(
            kExitUsage,
            "--dialog: cannot open a window for the dialog; under Wine it needs a display (DISPLAY, or xvfb-run -a)");

    ProgressBar bar(stderrIsTerminal());
    long polls = 0;
    standin::HostConfig config;
    config.hostKind = profile->hostKind;
    config.profile = profile;
    config.foreground = o.foreground;
    config.background = o.background;
    config.maxSpace = (int32)o.maxSpace;
    // The plug-in works in the document itself, which a failed run discards; the dialog's
    // preview reads the input as it was and gets copies.
    config.documentViews = !hostCopies(o, false);
    config.useFilterRect = o.rectGiven;
    if (r.top <= 32767 && r.left <= 32767 && r.bottom <= 32767 && r.right <= 32767)
        config.filterRect = Rect{(int16)r.top, (int16)r.left, (int16)r.bottom, (int16)r.right};
    config.useBigFilterRect = !(r.bottom <= 32767 && r.right <= 32767);
    config.bigFilterRect = r;
    config.abort = [&]() {
        deliverTestSignal("poll", (uint64_t)polls++);
        return interruptRequested();
    };
    config.progress = [&](int32 done, int32 total) { bar.show(done, total); };
    if (windows) windows->configure(&config);

    if (o.proxy != 1) {
        // After Effects renders a layer at full resolution before it asks for a proxy of it; the
        // plug-in remembers that width. One pixel of a layer of the full width stands for it.
        standin::HostConfig full = config;
        full.useFilterRect = true;
        full.filterRect = Rect{0, 0, 1, 1};
        full.abort = nullptr;
        full.progress = nullptr;
        standin::Host first(module.plugin.entry,
                            standin::blankImage(image.width, 1, image.colourPlanes, image.alpha, image.bytesPerSample),
                            full);
        first.record()->parameters = newParameterBlock(&o.parameters, sizeof o.parameters);
        if (!first.record()->parameters) return fail(kExitUsage, "out of memory");
        int16 primed = first.run(false);
        if (primed != noErr)
            return fail(kExitPlugin,
                        "the plug-in reported result " + resultText(primed) + " at full resolution; nothing written");
        image = proxyImage(image, o.proxy);
        config.filterRect = proxyRect(o.rect, o.proxy);
    }

    // A streamed document's rows go into the output as the run finishes them.
    OutputFile output(0), record(1);
    output.afterWrite = [](uint64_t bytes) { deliverTestSignal("write", bytes); };
    RowWriter rows;
    std::string streamError;
    if (streamed) {
        if (!output.open(o.output, &error)) return fail(kExitUsage, error);
        if (!rows.begin(image, outputFormat, &output, &error))
            return fail(kExitUsage, "cannot write " + o.output + ": " + error);
        config.streamRow = [&](int64, const uint8_t* samples) { return rows.row(samples, &streamError); };
    }

    standin::Host host(module.plugin.entry, std::move(image), config);
    // The block stands for what the user chose, even under a host that keeps none between runs.
    host.record()->parameters = newParameterBlock(&o.parameters, sizeof o.parameters);
    bool haveBlock = host.record()->parameters != nullptr;
    bool scripted = true;
    // With --dialog the host's scripting, when there is one, asks for the dialog too.
    int16 playMode = o.dialog ? plugInDialogDisplay : plugInDialogDontDisplay;
    if (!o.play.empty() || !o.record.empty()) {
        host.enableScripting();
        host.scripting()->setPlayInfo(playMode);
        if (!o.play.empty()) scripted = host.scripting()->setPlayback(playback, playMode);
    }
    int16 result = haveBlock && scripted ? host.run(o.dialog) : memFullErr;
    bar.clear();
    if (interruptRequested()) return signalled();
    if (!haveBlock || !scripted) return fail(kExitUsage, "out of memory");
    if (result == userCanceledErr) return fail(kExitCancelled, "cancelled; nothing written");
    if (!streamError.empty()) return failUnlessSignalled(kExitUsage, "cannot write " + o.output + ": " + streamError);
    if (result != noErr)
        return fail(kExitPlugin, "the plug-in reported result " + resultText(result) + "; nothing written");

    // The run succeeded: only now do the results take shape, each in its temporary file.
    std::string recorded;
    if (!o.record.empty()) {
        if (!host.scripting()->hasRecorded())
            return fail(kExitPlugin,
                        "--record " + o.record + ": the plug-in handed back no descriptor; nothing written");
        if (!standin::formatDescriptorText(host.scripting()->recorded(), &recorded, &error))
            return fail(kExitPlugin, "--record " + o.record + ": " + error + "; nothing written");
    }
    bool written = false;
    if (streamed) {
        written = rows.finish(&error);
    } else {
        if (!output.open(o.output, &error)) return fail(kExitUsage, error);
        written = outputFormat == FileFormat::png ? writePng(host.image(), chunks, output, &error)
                                                  : writeRaw(host.image(), output, &error);
    }
    if (interruptRequested()) return signalled();
    if (!written) return fail(kExitUsage, "cannot write " + o.output + ": " + error);
    OutputFile* files[2];
    int count = 0;
    if (!o.record.empty()) {
        if (!record.open(o.record, &error)) return fail(kExitUsage, error);
        if (!record.write(recorded.data(), recorded.size()))
            return failUnlessSignalled(kExitUsage, "cannot write " + o.record + ": " + record.writeError());
        files[count++] = &record;
    }
    files[count++] = &output;
    deliverTestSignal("commit", 0);
    if (!OutputFile::commitAll(files, count, &error)) return failUnlessSignalled(kExitUsage, error);
    return kExitOk;
}

}  // namespace

int runRender(const std::vector<std::string>& args) {
    RenderOptions o;
    testOptions = &o;
    std::string error;
    if (!parseFlags(kRenderFlags, args, o, &error)) return fail(kExitUsage, error + " (try wispmarble render --help)");
    if (o.help) {
        printRenderHelp(stdout);
        return kExitOk;
    }
    if (!guardStandardStreams() && (o.output == "-" || o.record == "-"))
        return fail(kExitUsage, std::string(o.output == "-" ? "-o -" : "--record -") +
                                    ": standard output is closed; give a file name");
    warnOutsideDialogRanges(o.parameters);
    if (!o.threadsGiven) warnThreadSetting();
    installSignalHandlers();
    useBinaryStdio();
    int status = renderDocument(o);
    // A failure that a signal caused (a read it interrupted) is the signal's; so is one of the
    // first Ctrl-C that nothing polled any more. Past the commit, signals are ignored.
    if (status != kExitOk && interruptRequested() && status < 128) return signalled();
    return status;
}

}  // namespace cli
