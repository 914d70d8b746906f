// Any parameter block through a whole filtering run: every image mode, with and without
// transparency (in the planes or behind them), under every host kind and handle suite, any
// filter rectangle, colours and pixels, with a cancel at any poll and (natively) any allocation
// failing. The block arrives as the host kept it: in a host handle of any size. Each finished
// run is checked sample by sample against the reference arithmetic; planes the filter leaves
// and pixels outside the rectangle must be as they were, and a run that fails (cancelled, or
// out of memory) leaves the whole image as it was.
#include <vector>

#include "fuzz/FuzzHost.h"
#include "fuzz/FuzzSupport.h"
#include "standin/Host.h"
#include "state/Globals.h"
#include "state/Parameters.h"
#include "tests/common/RenderFixture.h"

#if !defined(_WIN32)
#include "state/PlatformTesting.h"
#endif

namespace {

using standin::Host;
using standin::HostConfig;
using standin::Image;

const int kKinds[] = {kHostOther, kHostFireworks, kHostPhotoshop, kHostPremiere, kHostAfterEffects};
const standin::HandleSuiteKind kSuites[] = {standin::HandleSuiteKind::full, standin::HandleSuiteKind::none,
                                            standin::HandleSuiteKind::version2, standin::HandleSuiteKind::sixProcs,
                                            standin::HandleSuiteKind::noSetSize};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Bytes in(data, size);
    const uint8_t hostByte = in.byte();
    const int kind = fuzz::runHostKind(kKinds[hostByte % 5]);
    const uint8_t shape = in.byte();
    const int colourPlanes = shape & 1 ? 3 : 1;
    const int bytesPerSample = shape & 2 ? 2 : 1;
    const bool alpha = (shape & 4) != 0;
    const bool behind = (shape & 8) != 0;
    const int width = 1 + in.byte() % 12, height = 1 + in.byte() % 12;

    HostConfig config;
    config.hostKind = kind;
    // Under kind 0, one of the hosts of other makers that keep the block and repeat without the
    // dialog (the host matrix covers the others).
    std::vector<const standin::HostProfile*> others;
    int profileCount = 0;
    const standin::HostProfile* profiles = standin::hostProfiles(&profileCount);
    for (int i = 0; i < profileCount; ++i)
        if (profiles[i].hostKind == kind && profiles[i].parameters != standin::Keeping::dropped &&
            !profiles[i].parametersEveryRun)
            others.push_back(&profiles[i]);
    if (!others.empty()) config.profile = others[(hostByte / 5) % others.size()];
    config.transparency = behind ? standin::TransparencyLayout::behindPlanes : standin::TransparencyLayout::inPlanes;
    config.handleSuite = kSuites[in.byte() % 5];
    const uint8_t rect = in.byte();
    if (rect & 1) {
        int top = in.byte() % height, left = in.byte() % width;
        int bottom = top + in.byte() % (height - top + 1), right = left + in.byte() % (width - left + 1);
        config.useFilterRect = true;
        config.filterRect = Rect{(int16)top, (int16)left, (int16)bottom, (int16)right};
    }
    config.foreground = PSRGBColor{in.u16(), in.u16(), in.u16()};
    config.background = PSRGBColor{in.u16(), in.u16(), in.u16()};
    const int cancelAt = (rect & 2) ? in.byte() % 8 : -1;
    const uint8_t failure = (rect & 4) ? in.byte() : 0;
    int polls = 0;
    config.abort = [&polls, cancelAt] { return polls++ == cancelAt; };

    // A suite that reports sizes may hand over a block too short for the seven fields, which
    // counts as none; without such a suite a host handle is taken to hold the whole block.
    const uint8_t sizeByte = in.byte();
    const int32 blockSize = config.handleSuite == standin::HandleSuiteKind::full && sizeByte >= 0xE0 ? sizeByte % 20
                                                                                                     : 20;
    const std::string block = in.take(20);
    const uint16_t full = bytesPerSample == 2 ? 32768 : 255;
    Image image = standin::blankImage(width, height, colourPlanes, alpha, bytesPerSample);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            for (int p = 0; p < image.planes(); ++p) image.setSample(r, c, p, (in.u16() % (full + 1)));
    const Image before = image;

    Host host(fuzz::pluginEntry(), image, config);
    Handle kept = standin::newHostHandle(blockSize);
    FUZZ_CHECK(kept);
    memcpy(*kept, block.data(), block.size() < (size_t)blockSize ? block.size() : (size_t)blockSize);
    host.record()->parameters = kept;
#if !defined(_WIN32)
    // Natively, any one allocation of the run (or it and every later one) may fail as well.
    if (failure & 0x80) allocationFaults()->reset(1 + (failure & 31), (failure & 0x40) != 0);
#endif
    const int16 result = host.run(false);
#if !defined(_WIN32)
    const bool refused = allocationFaults()->refused > 0;
    allocationFaults()->reset();
    FUZZ_CHECK(result == noErr || (cancelAt >= 0 && result == userCanceledErr) || (refused && result == memFullErr));
#else
    (void)failure;
    FUZZ_CHECK(result == noErr || (cancelAt >= 0 && result == userCanceledErr));
#endif

    const FilterRecord* record = host.record();
    const Rect f = record->filterRect;
    const Image& after = host.image();
    if (result != noErr) {
        FUZZ_CHECK(after.pixels == before.pixels);
        return 0;
    }
    // The block the run used, as the host sees it (the Win32 build reaches the module only
    // through its entry point).
    FUZZ_CHECK(record->parameters && *record->parameters);
    NoiseParameters parameters;
    memcpy(&parameters, *record->parameters, sizeof parameters);
    if (blockSize < 20) {
        const NoiseParameters defaults = {2.5f, 2.5f, 0.5f, 5, 0, 0, 0};
        FUZZ_CHECK(memcmp(&parameters, &defaults, sizeof defaults) == 0);
    } else if (block.size() == 20) {
        FUZZ_CHECK(memcmp(&parameters, block.data(), 20) == 0);
    }

    const double colourScale = kind == kHostFireworks ? 1.0 / 255 : 1.0 / 65535;
    // A host that hands its colours over in 0..255 gets them as the 16-bit ones of the same colour.
    const uint16 widen = kind != kHostFireworks && config.profile && config.profile->colourMax == 255 ? 257 : 1;
    const PSRGBColor foreground = {(uint16)(record->foreground.red * widen), (uint16)(record->foreground.green * widen),
                                   (uint16)(record->foreground.blue * widen)};
    const PSRGBColor background = {(uint16)(record->background.red * widen), (uint16)(record->background.green * widen),
                                   (uint16)(record->background.blue * widen)};
    // Under After Effects the proxy factor depends on the widths of earlier runs (its own tests
    // pin that rule); here the image must be the render at one of the three factors.
    const double factors[3] = {1.0, 0.5, 0.25};
    bool matched = false;
    for (int i = 0; i < (kind == kHostAfterEffects ? 3 : 1) && !matched; ++i) {
        matched = true;
        for (int r = 0; r < height && matched; ++r)
            for (int c = 0; c < width && matched; ++c)
                for (int p = 0; p < image.planes() && matched; ++p) {
                    const bool inside = r >= f.top && r < f.bottom && c >= f.left && c < f.right;
                    const uint32_t want = inside && p < colourPlanes
                                              ? renderfixture::referenceSample(parameters, foreground, background,
                                                                               bytesPerSample, r - f.top, c - f.left, p,
                                                                               factors[i], colourScale)
                                              : before.sample(r, c, p);
                    matched = after.sample(r, c, p) == want;
                }
    }
    FUZZ_CHECK(matched);
    return 0;
}
