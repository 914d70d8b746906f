// Sweeps through the entry point: every allocation of every layer failed in turn (alone, and with
// every later one), a cancel at every poll, the host's callbacks missing one at a time, every
// result advanceState can give, and thousands of runs in one process. Each run ends cleanly,
// leaves the host's output as it was when it fails, leaks nothing, and the same host renders
// the reference image afterwards.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "plugin/PluginMain.h"
#include "render/WorkMemoryTesting.h"
#include "standin/DescriptorSuite.h"
#include "standin/Host.h"
#include "state/Globals.h"
#include "state/PlatformTesting.h"

namespace {

using standin::HandleSuiteKind;
using standin::Host;
using standin::HostConfig;
using standin::Image;

struct Mode {
    int colourPlanes, bytesPerSample;
    bool alpha;
};
const Mode kModes[] = {{1, 1, false}, {3, 1, false}, {1, 2, false}, {3, 2, false},
                       {1, 1, true},  {3, 1, true},  {1, 2, true},  {3, 2, true}};

struct Kind {
    int hostKind;
    HandleSuiteKind suite;
};
const Kind kKinds[] = {{kHostOther, HandleSuiteKind::full},        {kHostFireworks, HandleSuiteKind::full},
                       {kHostFireworks, HandleSuiteKind::none},    {kHostPhotoshop, HandleSuiteKind::full},
                       {kHostPremiere, HandleSuiteKind::version2}, {kHostAfterEffects, HandleSuiteKind::full}};

std::string label(const Mode& m, int hostKind) {
    return std::string(standin::modeName(m.colourPlanes, m.bytesPerSample)) + (m.alpha ? "+alpha" : "") + " host " +
           std::to_string(hostKind);
}

Image pictureOf(const Mode& m, int width, int height) {
    Image image = standin::blankImage(width, height, m.colourPlanes, m.alpha, m.bytesPerSample);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            for (int p = 0; p < image.planes(); ++p) image.setSample(r, c, p, (uint32_t)(r * 7 + c * 3 + p) % 200);
    return image;
}

// What the process holds of every layer: the plug-in's memory, the renderer's arrays, host handles.
struct Counts {
    long plugin, work;
    int handles;
    bool operator==(const Counts& o) const { return plugin == o.plugin && work == o.work && handles == o.handles; }
};
Counts counts() {
    return Counts{platformTestState()->liveAllocations, workMemoryTestState()->liveAllocations,
                  standin::liveHostHandleCount()};
}

// A run driven selector by selector, as Host::run drives it, that also looks at the output
// buffer when continue fails: it must hold what the host delivered.
struct Observed {
    int16 result = noErr;
    bool outputUntouched = true;
    bool continued = false;
};
Observed observedRun(Host& host) {
    Observed o;
    o.result = host.call(filterSelectorPrepare);
    if (o.result == noErr) o.result = host.call(filterSelectorStart);
    FilterRecord* r = host.record();
    if (o.result == noErr && r->outData) {
        const uint8_t* out = static_cast<const uint8_t*>(r->outData);
        std::vector<uint8_t> delivered(out, out + (size_t)r->outRowBytes * (r->outRect.bottom - r->outRect.top));
        o.result = host.call(filterSelectorContinue);
        o.continued = true;
        if (o.result != noErr) o.outputUntouched = memcmp(r->outData, delivered.data(), delivered.size()) == 0;
    }
    if (o.result == noErr) o.result = host.call(filterSelectorFinish);
    if (host.scripting()) host.scripting()->keepRecorded();
    return o;
}

// The output buffer of a finished observed run against a reference image of the same size.
bool outputIs(Host& host, const Image& reference) {
    const FilterRecord* r = host.record();
    return r->outData && (size_t)r->outRowBytes * reference.height == reference.pixels.size() &&
           memcmp(r->outData, reference.pixels.data(), reference.pixels.size()) == 0;
}

HostConfig configFor(const Kind& k) {
    HostConfig config;
    config.hostKind = k.hostKind;
    config.handleSuite = k.suite;
    return config;
}

// The image a clean run of that host gives.
Image referenceImage(const Mode& m, const HostConfig& config, int width, int height) {
    Host host(PluginMain, pictureOf(m, width, height), config);
    host.enableScripting();
    EXPECT_EQ(host.run(false), noErr);
    return host.image();
}

struct AllocationFaultsOff {
    ~AllocationFaultsOff() { allocationFaults()->reset(); }
};

}  // namespace

// Every allocation of a run (globals, parameter block, host handles, the host's buffers, the
// renderer's arrays, the descriptor handed back at finish), failed alone and with all later ones.
TEST(Sweep, EveryAllocationFails) {
    AllocationFaultsOff off;
    for (const Mode& m : kModes)
        for (const Kind& k : kKinds) {
            SCOPED_TRACE(label(m, k.hostKind));
            HostConfig config = configFor(k);
            if (m.alpha) config.selection.assign(5 * 4, 0x80);  // a mask buffer too
            const Image reference = referenceImage(m, config, 5, 4);
            const Counts before = counts();
            allocationFaults()->reset();
            {
                Host host(PluginMain, pictureOf(m, 5, 4), config);
                host.enableScripting();
                ASSERT_EQ(observedRun(host).result, noErr);
            }
            const long total = allocationFaults()->count;
            ASSERT_GE(total, 4) << "globals, parameter block, buffers and arrays at the least";
            for (long n = 1; n <= total; ++n)
                for (bool later : {false, true}) {
                    SCOPED_TRACE("allocation " + std::to_string(n) + (later ? " and later" : " alone"));
                    {
                        Host host(PluginMain, pictureOf(m, 5, 4), config);
                        host.enableScripting();
                        allocationFaults()->reset(n, later);
                        Observed o = observedRun(host);
                        EXPECT_GT(allocationFaults()->refused, 0);
                        EXPECT_TRUE(o.result == noErr || o.result == memFullErr) << o.result;
                        EXPECT_TRUE(o.outputUntouched);
                        if (o.result == noErr) {
                            EXPECT_TRUE(outputIs(host, reference));
                        }
                        allocationFaults()->reset();
                        ASSERT_EQ(host.run(false), noErr);
                        EXPECT_EQ(host.image().pixels, reference.pixels);
                    }
                    EXPECT_TRUE(counts() == before) << "nothing leaks";
                }
        }
}

// A cancel at each poll in turn, with and without a progress callback: -128, the output as
// delivered, and the next run of the same host renders the reference image.
TEST(Sweep, CancelAtEveryPoll) {
    for (const Mode& m : kModes)
        for (bool progress : {true, false}) {
            SCOPED_TRACE(label(m, 0) + (progress ? " with progress" : " without progress"));
            const Image reference = referenceImage(m, configFor(kKinds[0]), 3, 250);
            int polls = 0;
            {
                Host host(PluginMain, pictureOf(m, 3, 250), HostConfig());
                if (!progress) host.record()->progressProc = nullptr;
                ASSERT_EQ(observedRun(host).result, noErr);
                polls = host.log().abortPolls;
                EXPECT_EQ(host.log().progress.empty(), !progress);
            }
            ASSERT_GE(polls, 4) << "noise rows and blend planes";
            const Counts before = counts();
            for (int k = 0; k < polls; ++k) {
                SCOPED_TRACE("poll " + std::to_string(k));
                {
                    int seen = 0;
                    HostConfig config;
                    config.abort = [&seen, k] { return seen++ == k; };
                    Host host(PluginMain, pictureOf(m, 3, 250), config);
                    if (!progress) host.record()->progressProc = nullptr;
                    Observed o = observedRun(host);
                    EXPECT_EQ(o.result, userCanceledErr);
                    EXPECT_TRUE(o.outputUntouched);
                    EXPECT_EQ(host.log().abortPolls, k + 1) << "no poll after the cancel";
                    host.config().abort = nullptr;
                    ASSERT_EQ(host.run(false), noErr);
                    EXPECT_EQ(host.image().pixels, reference.pixels);
                }
                EXPECT_TRUE(counts() == before);
            }
        }
}

// A host without progressProc, or without abortProc, gets the same image: no reports, or no polls.
TEST(Sweep, OneCallbackMissing) {
    for (const Mode& m : kModes)
        for (bool noProgress : {true, false}) {
            SCOPED_TRACE(label(m, 0) + (noProgress ? " progressProc null" : " abortProc null"));
            const Image reference = referenceImage(m, configFor(kKinds[0]), 3, 250);
            Host host(PluginMain, pictureOf(m, 3, 250), HostConfig());
            if (noProgress)
                host.record()->progressProc = nullptr;
            else
                host.record()->abortProc = nullptr;
            ASSERT_EQ(observedRun(host).result, noErr);
            EXPECT_TRUE(outputIs(host, reference));
            if (noProgress) {
                EXPECT_TRUE(host.log().progress.empty());
                EXPECT_GT(host.log().abortPolls, 0);
            } else {
                EXPECT_FALSE(host.log().progress.empty());
                EXPECT_EQ(host.log().abortPolls, 0);
            }
        }
}

namespace {
OSErr advanceStateAnswer = noErr;
int advanceStateCalls = 0;
OSErr PI_CDECL answeringAdvanceState() {
    ++advanceStateCalls;
    return advanceStateAnswer;
}
}  // namespace

// Whatever advanceState answers other than success is start's result, with the empty request,
// and nothing is rendered; the stand-in's own refusals (a request outside the image, buffers it
// can't allocate) as much as any code a host may have.
TEST(Sweep, EveryAdvanceStateError) {
    AllocationFaultsOff off;
    const OSErr codes[] = {memFullErr, paramErr, userCanceledErr, filterBadParameters, -1, 1, -30900, 32767, -32768};
    for (OSErr code : codes) {
        SCOPED_TRACE(code);
        Host host(PluginMain, pictureOf(kModes[1], 6, 5), HostConfig());
        host.record()->advanceState = answeringAdvanceState;
        advanceStateAnswer = code;
        advanceStateCalls = 0;
        Observed o = observedRun(host);
        EXPECT_EQ(o.result, code);
        EXPECT_EQ(advanceStateCalls, 1);
        EXPECT_FALSE(o.continued);
        const Rect in = host.record()->inRect, out = host.record()->outRect, mask = host.record()->maskRect;
        EXPECT_TRUE(in.bottom == 0 && in.right == 0 && out.bottom == 0 && out.right == 0 && mask.bottom == 0 &&
                    mask.right == 0);
    }
    {
        HostConfig config;
        config.useFilterRect = true;
        config.filterRect = Rect{0, 0, 9, 6};  // one row more than the image has
        Host host(PluginMain, pictureOf(kModes[1], 6, 8), config);
        EXPECT_EQ(observedRun(host).result, standin::kRequestOutsideImage);
        EXPECT_EQ(host.log().advanceStateCalls, 1);
    }
    {
        Host host(PluginMain, pictureOf(kModes[1], 6, 8), HostConfig());
        ASSERT_EQ(host.call(filterSelectorPrepare), noErr);
        allocationFaults()->reset(1, true);  // the host can't allocate the buffers
        EXPECT_EQ(host.call(filterSelectorStart), memFullErr);
        EXPECT_EQ(host.record()->inRect.bottom, 0);
    }
}

// Ten thousand runs in one process, under every host kind, with playback and recording: the
// counts of live handles and blocks stay where they were after the first runs, and once the
// module is unloaded nothing of it is left.
TEST(Sweep, ThousandsOfRunsInOneProcess) {
    leaveModule();
    const Counts start = counts();
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.hostKind);
        Host host(PluginMain, pictureOf(kModes[5], 4, 3), configFor(k));
        host.enableScripting();
        standin::Descriptor played;
        played.put(standin::DescriptorItem::integerItem(PI_FOURCC('O', 'c', 't', 'v'), 3));
        Counts settled = {};
        for (int run = 0; run < 1700; ++run) {
            ASSERT_TRUE(host.scripting()->setPlayback(played, plugInDialogDontDisplay));
            Handle playback = host.scripting()->parameters()->descriptor;
            ASSERT_EQ(host.run(run % 2 == 0), noErr) << run;
            // Without a usable handle suite the plug-in leaves the handed-in descriptor to the host.
            if (standin::isHostHandle(playback)) standin::disposeHostHandle(playback);
            if (run == 9) settled = counts();
        }
        EXPECT_TRUE(counts() == settled) << "plug-in blocks " << counts().plugin << " (after 10 runs " << settled.plugin
                                         << "), host handles " << counts().handles << " (" << settled.handles << ")";
    }
    leaveModule();
    EXPECT_TRUE(counts() == start);
}
