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
#include "cli/Values.h"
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
    Rect rect = {0, 0, 0, 0};
    PSRGBColor foreground = {0, 0, 0};
    PSRGBColor background = {65535, 65535, 65535};
    // The block the host hands in; the plug-in's defaults unless a flag sets a field.
    NoiseParameters parameters = {2.5f, 2.5f, 0.5f, 5, 0, 0, 0};
    const standin::HostProfile* host = nullptr;  // null: not given
    long interruptAfterPolls = -1;              // >= 0: interrupt at the poll after that many
    std::string play;    // descriptor file handed in as the playback; empty: none
    std::string record;  // where the descriptor handed back at finish goes; empty: nowhere
    bool dialog = false;  // the parameters selector first, so that the plug-in's dialog runs
};

bool setSide(long* side, const std::string& value, std::string* error) {
    if (!parseInteger(value, 1, 2147483647L, side, error)) return false;
    if (*side > kMaxImageSide) {
        *error = value + " is beyond the host interface's " + std::to_string(kMaxImageSide) + " pixels per side";
        return false;
    }
    return true;
}

bool setInt16(int16* field, const std::string& value, std::string* error) {
    long v;
    if (!parseInteger(value, -32768, 32767, &v, error)) return false;
    *field = (int16)v;
    return true;
}

typedef Flag<RenderOptions> RenderFlag;

const RenderFlag kRenderFlags[] = {
    {"--input", nullptr, "FILE",
     "the document to filter: PNG (gray or RGB, 8 or 16\n"
     "bits; alpha becomes the transparency plane) or .raw\n"
     "(its layout given by --width, --height, --mode and\n"
     "--alpha)",
     [](RenderOptions& o, const std::string& v, std::string*) { o.input = v; return true; }},
    {"--width", nullptr, "W", "width of a blank canvas or a .raw input, 1..32767",
     [](RenderOptions& o, const std::string& v, std::string* e) { return setSide(&o.width, v, e); }},
    {"--height", nullptr, "H", "height of a blank canvas or a .raw input, 1..32767",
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
     [](RenderOptions& o, const std::string&, std::string*) { o.alpha = true; return true; }},
    {"--rect", nullptr, "T,L,B,R",
     "filter rectangle in pixels, bottom and right\n"
     "exclusive (default: the whole image)",
     [](RenderOptions& o, const std::string& v, std::string* e) {
         o.rectGiven = true;
         return parseRect(v, &o.rect, e);
     }},
    {"--fg", nullptr, "COLOUR",
     "the host's foreground colour, shown where the noise\n"
     "is low: #RRGGBB, or R,G,B of 16-bit components\n"
     "0..65535 (default #000000)",
     [](RenderOptions& o, const std::string& v, std::string* e) { return parseColour(v, &o.foreground, e); }},
    {"--bg", nullptr, "COLOUR", "the host's background colour, shown where the noise\nis high (default #ffffff)",
     [](RenderOptions& o, const std::string& v, std::string* e) { return parseColour(v, &o.background, e); }},
    {"--scale", nullptr, "S", "size of the pattern, not 0 (default 2.5; the dialog\noffers 1..10)",
     [](RenderOptions& o, const std::string& v, std::string* e) {
         if (!parseFloat(v, &o.parameters.scale, e)) return false;
         if (o.parameters.scale == 0.0f) *e = "the scale must not be 0";
         return o.parameters.scale != 0.0f;
     }},
    {"--lacunarity", nullptr, "L", "frequency factor per octave (default 2.5; the dialog\noffers 0..5)",
     [](RenderOptions& o, const std::string& v, std::string* e) { return parseFloat(v, &o.parameters.lacunarity, e); }},
    {"--gain", nullptr, "G", "amplitude factor per octave (default 0.5; the dialog\noffers 0..1)",
     [](RenderOptions& o, const std::string& v, std::string* e) { return parseFloat(v, &o.parameters.gain, e); }},
    {"--octaves", nullptr, "N", "octaves summed, int16 (default 5; the dialog offers\n0..10)",
     [](RenderOptions& o, const std::string& v, std::string* e) { return setInt16(&o.parameters.octaves, v, e); }},
    {"--x", nullptr, "X", "horizontal offset in pixels, int16 (default 0; the\ndialog offers -1000..1000)",
     [](RenderOptions& o, const std::string& v, std::string* e) { return setInt16(&o.parameters.x, v, e); }},
    {"--y", nullptr, "Y", "vertical offset in pixels, int16 (default 0; the\ndialog offers -1000..1000)",
     [](RenderOptions& o, const std::string& v, std::string* e) { return setInt16(&o.parameters.y, v, e); }},
    {"--z", nullptr, "Z", "offset along the third noise axis, int16 (default 0;\nthe dialog offers -1000..1000)",
     [](RenderOptions& o, const std::string& v, std::string* e) { return setInt16(&o.parameters.z, v, e); }},
    {"--play", nullptr, "FILE",
     "play a recorded descriptor back without the dialog:\n"
     "its keys override the parameter flags, keys that it\n"
     "lacks keep the flags' values",
     [](RenderOptions& o, const std::string& v, std::string*) { o.play = v; return true; }},
    {"--record", nullptr, "FILE",
     "write the descriptor that the plug-in hands back at\n"
     "finish (its seven parameters); only on success",
     [](RenderOptions& o, const std::string& v, std::string*) { o.record = v; return true; }},
    {"--dialog", nullptr, nullptr,
     "Win32 build: show the plug-in's dialog first, opened\n"
     "with the parameter flags' values; OK filters with\n"
     "what it shows, Cancel writes nothing",
     [](RenderOptions& o, const std::string&, std::string*) { o.dialog = true; return true; }},
    {"--host", nullptr, "HOST",
     "the host to imitate: other (default), photoshop,\n"
     "aftereffects, premiere or fireworks. The Win32 build\n"
     "is the host that its file name makes it (a copy\n"
     "named Fireworks.exe is fireworks) and refuses others",
     [](RenderOptions& o, const std::string& v, std::string* e) {
         o.host = standin::findHostProfile(v);
         if (!o.host) *e = "'" + v + "' is not one of other, photoshop, aftereffects, premiere, fireworks";
         return o.host != nullptr;
     }},
    {"--plugin", nullptr, "FILE", "Win32 build: the filter module to load (default:\nWispMarbleCloud.8bf beside this program)",
     [](RenderOptions& o, const std::string& v, std::string*) { o.plugin = v; return true; }},
    {"--output", "-o", "OUT",
     "the result: .png, or .raw (the host's buffer:\n"
     "interleaved planes, rows packed, 16-bit samples\n"
     "little-endian 0..32768); written only on success",
     [](RenderOptions& o, const std::string& v, std::string*) { o.output = v; return true; }},
    {"--help", "-h", nullptr, "show this help",
     [](RenderOptions& o, const std::string&, std::string*) { o.help = true; return true; }},
    {"--interrupt-after-polls", nullptr, "N", nullptr,
     [](RenderOptions& o, const std::string& v, std::string* e) {
         return parseInteger(v, 0, 2147483647L, &o.interruptAfterPolls, e);
     }},
};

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
// rectangle, and the renderer's float planes and noise buffer. Tried as separate blocks, as they
// are allocated, so that a run that can't fit is refused before it starts.
bool runFitsInMemory(const standin::Image& image, const Rect& rect) {
    uint64_t pixels = (uint64_t)(rect.bottom - rect.top) * (uint64_t)(rect.right - rect.left);
    uint64_t copy = pixels * image.pixelBytes();
    uint64_t plane = pixels * sizeof(float);
    int floatBuffers = (image.planes() < 8 ? image.planes() : 8) + 1;
    if (copy > SIZE_MAX || plane > SIZE_MAX) return false;
    void* blocks[2 + 9] = {};
    int count = 0;
    bool fits = true;
    blocks[count] = malloc((size_t)copy);
    fits = fits && blocks[count++];
    blocks[count] = malloc((size_t)copy);
    fits = fits && blocks[count++];
    for (int k = 0; fits && k < floatBuffers; ++k) {
        blocks[count] = malloc((size_t)plane);
        fits = fits && blocks[count++];
    }
    for (int k = 0; k < count; ++k) free(blocks[k]);
    return fits;
}

bool loadDocument(const RenderOptions& o, standin::Image* image, std::string* error) {
    int colourPlanes = 3, bytesPerSample = 1;
    standin::parseMode(o.mode, &colourPlanes, &bytesPerSample);
    if (!o.input.empty() && fileFormat(o.input) == FileFormat::png) {
        if (o.width || o.height || o.modeGiven || o.alpha) {
            *error = "a PNG input brings its own size and mode: drop --width, --height, --mode and --alpha";
            return false;
        }
        return readPng(o.input, image, error);
    }
    if (!o.input.empty() && fileFormat(o.input) != FileFormat::raw) {
        *error = "--input " + o.input + ": the file name must end in .png or .raw";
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
    if (!o.input.empty()) return readRaw(o.input, layout, image, error);
    uint64_t bytes = (uint64_t)layout.width * (uint64_t)layout.height * layout.pixelBytes();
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
    if (o.host && o.host->hostKind != fixed) {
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
            "         [--lacunarity L] [--gain G] [--octaves N] [--x X] [--y Y] [--z Z]\n"
            "         [--play FILE] [--record FILE] [--dialog] [--host HOST] [--plugin FILE]\n"
            "         -o OUT\n\n"
            "Runs the filter as a host repeating it without its dialog (or, with --dialog,\n"
            "from the menu with it): the seven parameter flags fill the parameter block that\n"
            "the host hands in. Ctrl-C cancels.\n\n");
    printFlags(out, kRenderFlags);
}

int runRender(const std::vector<std::string>& args) {
    RenderOptions o;
    std::string error;
    if (!parseFlags(kRenderFlags, args, o, &error)) return fail(kExitUsage, error + " (try wispmarble render --help)");
    if (o.help) {
        printRenderHelp(stdout);
        return kExitOk;
    }
    if (o.output.empty()) return fail(kExitUsage, "give the output file with -o OUT");
    FileFormat outputFormat = fileFormat(o.output);
    if (outputFormat == FileFormat::unknown) return fail(kExitUsage, "-o " + o.output + ": the file name must end in .png or .raw");
    if (!o.plugin.empty() && !loadsPluginFile())
        return fail(kExitUsage, "--plugin: this build links the plug-in; only the Win32 build loads a module");
    if (o.dialog && !loadsPluginFile())
        return fail(kExitUsage, "--dialog: this build links the plug-in without its windows; only the Win32 build shows the dialog");
    const standin::HostProfile* profile = chooseHost(o, &error);
    if (!profile) return fail(kExitUsage, error);
    standin::Descriptor playback;
    if (!o.play.empty() && !standin::loadDescriptorFile(o.play, &playback, &error)) return fail(kExitUsage, error);

    standin::Image image;
    if (!loadDocument(o, &image, &error)) return fail(kExitUsage, error);
    if (!o.rectGiven) o.rect = Rect{0, 0, (int16)image.height, (int16)image.width};
    const Rect& r = o.rect;
    if (r.top < 0 || r.left < 0 || r.top >= r.bottom || r.left >= r.right || r.bottom > image.height ||
        r.right > image.width)
        return fail(kExitUsage, "--rect " + std::to_string(r.top) + "," + std::to_string(r.left) + "," +
                                    std::to_string(r.bottom) + "," + std::to_string(r.right) +
                                    " is not a non-empty rectangle inside the " + std::to_string(image.width) + "x" +
                                    std::to_string(image.height) + " image");
    if (!runFitsInMemory(image, o.rect))
        return fail(kExitUsage, "the " + std::to_string(image.width) + "x" + std::to_string(image.height) + " " +
                                    standin::modeName(image.colourPlanes, image.bytesPerSample) +
                                    " image is too large for memory");

    LoadedModule module;
    if (!standin::loadPlugin(o.plugin.empty() ? standin::defaultPluginPath() : o.plugin, &module.plugin, &error))
        return fail(kExitUsage, error);
    if (!modeEnabled(module.plugin, image, &error)) return fail(kExitUsage, error);

    OutputFile output;
    int status = kExitOk;
    std::unique_ptr<DialogHost> windows(o.dialog ? new DialogHost() : nullptr);
    if (windows && !windows->available()) {
        status = fail(kExitUsage, "--dialog: cannot open a window for the dialog");
    } else if (!output.open(o.output, &error)) {
        status = fail(kExitUsage, error);
    } else {
        installInterruptHandler();
        ProgressBar bar(stderrIsTerminal());
        long polls = 0;
        standin::HostConfig config;
        config.hostKind = profile->hostKind;
        config.foreground = o.foreground;
        config.background = o.background;
        config.useFilterRect = o.rectGiven;
        config.filterRect = o.rect;
        config.abort = [&]() {
            if (o.interruptAfterPolls >= 0 && polls++ == o.interruptAfterPolls) simulateInterrupt();
            return interruptRequested();
        };
        config.progress = [&](int32 done, int32 total) { bar.show(done, total); };
        if (windows) windows->configure(&config);

        standin::Host host(module.plugin.entry, std::move(image), config);
        host.record()->parameters = newParameterBlock(&o.parameters, sizeof o.parameters);
        bool scripted = true;
        // With --dialog the host's scripting, when there is one, asks for the dialog too.
        int16 playMode = o.dialog ? plugInDialogDisplay : plugInDialogDontDisplay;
        if (!o.play.empty() || !o.record.empty()) {
            host.enableScripting();
            host.scripting()->setPlayInfo(playMode);
            if (!o.play.empty()) scripted = host.scripting()->setPlayback(playback, playMode);
        }
        int16 result = host.record()->parameters && scripted ? host.run(o.dialog) : memFullErr;
        bar.clear();
        if (!host.record()->parameters || !scripted) {
            status = fail(kExitUsage, "out of memory");
        } else if (interruptRequested() || result == userCanceledErr) {
            status = fail(kExitCancelled, "cancelled; nothing written");
        } else if (result != noErr) {
            status = fail(kExitPlugin, "the plug-in reported result " + resultText(result) + "; nothing written");
        } else {
            bool written = outputFormat == FileFormat::png ? writePng(host.image(), output.file(), &error)
                                                           : writeRaw(host.image(), output.file(), &error);
            if (!written) error = "cannot write " + o.output + ": " + error;
            if (written && !o.record.empty()) written = standin::saveRecordedFile(*host.scripting(), o.record, &error);
            if (!written || !output.commit(&error)) status = fail(kExitUsage, error);
        }
    }
    return status;
}

}  // namespace cli
