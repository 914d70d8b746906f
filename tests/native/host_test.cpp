// Module entry, selector dispatch, globals and the parameter block, through the stand-in host.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "state/Globals.h"
#include "state/HandleSuite.h"
#include "state/Parameters.h"
#include "state/Platform.h"
#include "state/PlatformTesting.h"
#include "plugin/PluginMain.h"
#include "standin/DescriptorSuite.h"
#include "standin/Host.h"
#include "tests/common/PointerCellHandles.h"

namespace {

using standin::HandleSuiteKind;
using standin::Host;
using standin::HostConfig;

HostConfig configFor(int hostKind, HandleSuiteKind handles = HandleSuiteKind::full) {
    HostConfig config;
    config.hostKind = hostKind;
    config.handleSuite = handles;
    return config;
}

NoiseParameters* blockOf(Host& host) { return noiseParameters(host.record()); }

TEST(IdentifyHost, ComparesTheFileNameExactly) {
    struct Case {
        const char* path;
        HostKind kind;
    } cases[] = {
        {"C:\\Program Files\\Adobe\\Photoshp.exe", kHostPhotoshop},
        {"C:\\AE\\AfterFX.exe", kHostAfterEffects},
        {"D:\\premiere.exe", kHostPremiere},
        {"C:\\Macromedia\\Fireworks.exe", kHostFireworks},
        {"Photoshp.exe", kHostPhotoshop},         // no backslash: the whole name
        {"C:/Adobe/Photoshp.exe", kHostOther},    // a forward slash is part of the name
        {"C:\\Adobe\\PHOTOSHP.EXE", kHostOther},  // case matters
        {"C:\\Adobe\\Premiere.exe", kHostOther},
        {"C:\\Adobe\\fireworks.exe", kHostOther},
        {"C:\\Adobe\\Photoshp.exe.bak", kHostOther},
        {"C:\\Adobe\\", kHostOther},
        {"", kHostOther},
    };
    for (const Case& c : cases) {
        enterModule(nullptr, true, c.path);
        EXPECT_EQ(hostKind, c.kind) << c.path;
    }
    enterModule(nullptr, true, "Photoshp.exe");
    enterModule(nullptr, false, nullptr);  // name unreadable: other
    EXPECT_EQ(hostKind, kHostOther);
}

TEST(ModuleEntry, KeepsTheInstanceOnlyOnAttach) {
    int a, b;
    enterModule(&a, true, "x.exe");
    enterModule(&b, false, "x.exe");
    EXPECT_EQ(moduleInstance, &a);
}

TEST(Dispatch, AboutTouchesNoGlobals) {
    Host host(PluginMain, standin::blankImage(8, 8, 3, false, 1), configFor(kHostPhotoshop));
    EXPECT_EQ(host.about(), noErr);
    EXPECT_EQ(host.dataSlot(), 0);
    EXPECT_EQ(host.record()->parameters, nullptr);
}

TEST(Dispatch, SelectorsOutsideTheTableAreBadParameters) {
    for (int16 selector : {6, -1, 100, -32768}) {
        Host host(PluginMain, standin::blankImage(8, 8, 3, false, 1), configFor(kHostOther));
        EXPECT_EQ(host.call(selector), filterBadParameters) << selector;
        EXPECT_NE(host.dataSlot(), 0) << "globals are created all the same";
        EXPECT_NE(host.record()->parameters, nullptr);
    }
}

TEST(StandInHost, WithoutAnEntryPointCallsNothingAndReportsParamErr) {
    Host host(nullptr, standin::blankImage(4, 4, 3, false, 1), HostConfig());
    EXPECT_EQ(host.call(filterSelectorPrepare), paramErr);
    EXPECT_EQ(host.run(false), paramErr);
    EXPECT_EQ(host.about(), paramErr);
    EXPECT_EQ(host.dataSlot(), 0);
}

TEST(Dispatch, ParametersAndPrepare) {
    Host host(PluginMain, standin::blankImage(8, 8, 3, false, 1), configFor(kHostOther));
    host.record()->bufferSpace = 77;
    host.record()->maxSpace = 88;
    host.record()->supportsPadding = 1;
    EXPECT_EQ(host.call(filterSelectorParameters), noErr);
    FilterGlobals* globals = globalsOfSlot(host.dataSlot());
    EXPECT_EQ(globals->showDialog, 1);
    EXPECT_EQ(host.record()->supportsPadding, 0);
    EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
    EXPECT_EQ(host.record()->bufferSpace, 0);
    EXPECT_EQ(host.record()->maxSpace, 0);
}

TEST(Globals, BlockGlobalsAreFoundAgainThroughTheDataSlot) {
    Host host(PluginMain, standin::blankImage(8, 8, 3, false, 1), configFor(kHostPhotoshop));
    host.call(filterSelectorParameters);
    intptr_t slot = host.dataSlot();
    FilterGlobals* globals = globalsOfSlot(slot);
    EXPECT_EQ(globals->filterRecord, host.record());
    EXPECT_EQ(globals->previewImage, nullptr);
    host.call(filterSelectorPrepare);
    EXPECT_EQ(host.dataSlot(), slot);
    EXPECT_EQ(host.liveHandles(), 0) << "no host handles outside Fireworks";
}

TEST(Globals, FireworksKeepsThemInAHostHandleLockedOnlyDuringACall) {
    Host host(PluginMain, standin::blankImage(8, 8, 3, false, 1), configFor(kHostFireworks));
    int before = host.liveHandles();
    host.call(filterSelectorParameters);
    Handle slot = reinterpret_cast<Handle>(host.dataSlot());
    ASSERT_TRUE(standin::isHostHandle(slot));
    EXPECT_EQ(host.liveHandles(), before + 1);
    EXPECT_EQ(standin::hostHandleSize(slot), (int32)sizeof(FilterGlobals));
    FilterGlobals* globals = reinterpret_cast<FilterGlobals*>(*slot);
    EXPECT_EQ(globals->showDialog, 1);
    // The lock count is back to zero after each call: the block is unlocked for the host.
    EXPECT_EQ(standin::hostHandleLocks(slot), 0);
    host.call(filterSelectorPrepare);
    EXPECT_EQ(reinterpret_cast<Handle>(host.dataSlot()), slot);
}

TEST(Globals, FireworksWithoutAUsableSuiteFallsBackOnPseudoHandles) {
    for (HandleSuiteKind kind :
         {HandleSuiteKind::none, HandleSuiteKind::version2, HandleSuiteKind::sixProcs, HandleSuiteKind::noSetSize}) {
        Host host(PluginMain, standin::blankImage(16, 8, 3, false, 1), configFor(kHostFireworks, kind));
        int handles = host.liveHandles();
        EXPECT_EQ(host.run(false), noErr);
        EXPECT_EQ(host.liveHandles(), handles) << "the host suite was not used";
        Handle slot = reinterpret_cast<Handle>(host.dataSlot());
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(reinterpret_cast<PseudoHandle*>(slot)->tag, kPseudoHandleTag);
        EXPECT_EQ(host.run(false), noErr);
        EXPECT_EQ(reinterpret_cast<Handle>(host.dataSlot()), slot);
    }
}

// A suite that passes the usability test without lock or unlock: no call through a null slot.
TEST(Globals, FireworksSuiteWithoutLockOrUnlock) {
    {
        Host host(PluginMain, standin::blankImage(8, 8, 3, false, 1), configFor(kHostFireworks));
        HandleProcs procs = *host.record()->handleProcs;
        procs.lockProc = nullptr;
        host.record()->handleProcs = &procs;
        int handles = host.liveHandles();
        EXPECT_EQ(host.call(filterSelectorPrepare), memFullErr);
        EXPECT_EQ(host.dataSlot(), 0);
        EXPECT_EQ(host.liveHandles(), handles) << "the handle that could not be locked is disposed";
        EXPECT_EQ(host.call(filterSelectorPrepare), memFullErr);
    }
    {
        Host host(PluginMain, standin::blankImage(8, 8, 3, false, 1), configFor(kHostFireworks));
        HandleProcs procs = *host.record()->handleProcs;
        procs.unlockProc = nullptr;
        host.record()->handleProcs = &procs;
        for (int16 selector : {filterSelectorParameters, filterSelectorPrepare, filterSelectorStart})
            EXPECT_EQ(host.call(selector), selector == filterSelectorStart ? userCanceledErr : noErr) << selector;
        Handle slot = reinterpret_cast<Handle>(host.dataSlot());
        ASSERT_TRUE(standin::isHostHandle(slot));
        EXPECT_EQ(standin::hostHandleLocks(slot), 3);
    }
}

TEST(HandleSuite, UsableOnlyWhenComplete) {
    HandleProcs procs;
    memset(&procs, 0, sizeof procs);
    EXPECT_FALSE(handleSuiteUsable(nullptr));
    Host host(PluginMain, standin::blankImage(4, 4, 1, false, 1), configFor(kHostOther));
    procs = *host.record()->handleProcs;
    EXPECT_TRUE(handleSuiteUsable(&procs));
    HandleProcs p = procs;
    p.numHandleProcs = 7;
    EXPECT_TRUE(handleSuiteUsable(&p));
    p.numHandleProcs = -1;  // counted as unsigned: 65535
    EXPECT_TRUE(handleSuiteUsable(&p));
    p = procs;
    p.lockProc = nullptr;  // lock and unlock get no test of their own
    EXPECT_TRUE(handleSuiteUsable(&p));
    p = procs;
    p.getSizeProc = nullptr;
    EXPECT_FALSE(handleSuiteUsable(&p));
    p = procs;
    p.handleProcsVersion = 0;
    EXPECT_FALSE(handleSuiteUsable(&p));
}

TEST(Globals, PremiereGetsWholeSizeFromImageSize) {
    Host premiere(PluginMain, standin::blankImage(30, 20, 3, false, 1), configFor(kHostPremiere));
    premiere.record()->wholeSize = Point{0, 0};
    premiere.call(filterSelectorPrepare);
    EXPECT_EQ(premiere.record()->wholeSize.v, 20);
    EXPECT_EQ(premiere.record()->wholeSize.h, 30);

    Host photoshop(PluginMain, standin::blankImage(30, 20, 3, false, 1), configFor(kHostPhotoshop));
    photoshop.record()->wholeSize = Point{5, 6};
    photoshop.call(filterSelectorPrepare);
    EXPECT_EQ(photoshop.record()->wholeSize.v, 5);
    EXPECT_EQ(photoshop.record()->wholeSize.h, 6);

    Host about(PluginMain, standin::blankImage(30, 20, 3, false, 1), configFor(kHostPremiere));
    about.record()->wholeSize = Point{0, 0};
    about.about();
    EXPECT_EQ(about.record()->wholeSize.h, 0);
}

TEST(Globals, HasTransparency) {
    struct Case {
        int16 planes, transparencyMask, expected;
    } cases[] = {{3, 1, 1}, {1, 1, 1}, {4, 1, 0}, {2, 1, 0}, {1, 0, 0}, {3, 0, 0}};
    for (const Case& c : cases) {
        Host host(PluginMain, standin::blankImage(4, 4, 3, false, 1), configFor(kHostOther));
        host.record()->planes = c.planes;
        host.record()->inTransparencyMask = c.transparencyMask;
        host.call(filterSelectorParameters);
        EXPECT_EQ(globalsOfSlot(host.dataSlot())->hasTransparency, c.expected) << c.planes << "/" << c.transparencyMask;
    }
}

TEST(ParameterBlock, DefaultsOnAFirstRun) {
    Host host(PluginMain, standin::blankImage(4, 4, 3, false, 1), configFor(kHostOther));
    host.call(filterSelectorPrepare);
    NoiseParameters* p = blockOf(host);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->scale, 2.5f);
    EXPECT_EQ(p->lacunarity, 2.5f);
    EXPECT_EQ(p->gain, 0.5f);
    EXPECT_EQ(p->octaves, 5);
    EXPECT_EQ(p->x, 0);
    EXPECT_EQ(p->y, 0);
    EXPECT_EQ(p->z, 0);
}

TEST(ParameterBlock, AHandedBackBlockIsKeptThroughParametersAndStart) {
    Host host(PluginMain, standin::blankImage(8, 8, 3, false, 1), configFor(kHostOther));
    ASSERT_EQ(host.run(false), noErr);
    Handle parameters = host.record()->parameters;
    blockOf(host)->octaves = 10;
    blockOf(host)->x = -1000;
    ASSERT_EQ(host.run(false), noErr);
    EXPECT_EQ(host.record()->parameters, parameters);
    EXPECT_EQ(blockOf(host)->octaves, 10);
    EXPECT_EQ(blockOf(host)->x, -1000);
    host.call(filterSelectorParameters);
    EXPECT_EQ(blockOf(host)->octaves, 10);
}

TEST(ParameterBlock, FailedCreationReportsMemFull) {
    Host host(PluginMain, standin::blankImage(8, 8, 3, false, 1), configFor(kHostOther));
    PlatformTestState* state = platformTestState();
    state->failAllocationsAfter = 1;  // the globals, then nothing
    EXPECT_EQ(host.call(filterSelectorParameters), memFullErr);
    EXPECT_EQ(host.record()->parameters, nullptr);
    EXPECT_NE(host.dataSlot(), 0);
    state->failAllocationsAfter = 0;
    EXPECT_EQ(host.call(filterSelectorStart), memFullErr);
    EXPECT_EQ(host.record()->inRect.bottom, 0);
    state->failAllocationsAfter = -1;
    EXPECT_EQ(host.call(filterSelectorParameters), noErr) << "the next call tries again";
    EXPECT_NE(host.record()->parameters, nullptr);
}

TEST(Globals, FailedAllocationReportsMemFullAndLeavesTheSlotEmpty) {
    Host host(PluginMain, standin::blankImage(8, 8, 3, false, 1), configFor(kHostOther));
    platformTestState()->failAllocationsAfter = 0;
    EXPECT_EQ(host.call(filterSelectorPrepare), memFullErr);
    platformTestState()->failAllocationsAfter = -1;
    EXPECT_EQ(host.dataSlot(), 0);
    EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
    EXPECT_NE(host.dataSlot(), 0);
}

TEST(ParameterBlock, ContinueAndFinishWithoutABlockTouchNothing) {
    Host host(PluginMain, standin::blankImage(8, 8, 3, false, 1), configFor(kHostOther));
    platformTestState()->failAllocationsAfter = 1;
    host.call(filterSelectorPrepare);  // globals, no block
    platformTestState()->failAllocationsAfter = -1;
    ASSERT_EQ(host.record()->parameters, nullptr);
    host.record()->inRect = Rect{0, 0, 8, 8};
    EXPECT_EQ(host.call(filterSelectorContinue), noErr);
    EXPECT_EQ(host.record()->inRect.bottom, 0);
    EXPECT_EQ(host.call(filterSelectorFinish), noErr);
    EXPECT_EQ(host.record()->parameters, nullptr);
}

TEST(PseudoHandle, LayoutAndDisposal) {
    PlatformTestState* state = platformTestState();
    long live = state->liveAllocations;
    Handle h = newPseudoHandle(20);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(state->liveAllocations, live + 2);
    const unsigned char* master = reinterpret_cast<const unsigned char*>(h);
    EXPECT_EQ(memcmp(master + sizeof(void*), "OTOF", 4), 0);
    const unsigned char* data = reinterpret_cast<const unsigned char*>(*h);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(data[i], 0);
    disposePseudoHandle(h);
    EXPECT_EQ(state->liveAllocations, live);

    h = newPseudoHandle(4);
    freeLockedMemory(*h);
    reinterpret_cast<PseudoHandle*>(h)->data = nullptr;
    disposePseudoHandle(h);  // only the master record is left to free
    EXPECT_EQ(state->liveAllocations, live);
    disposePseudoHandle(nullptr);

    state->failAllocationsAfter = 1;  // the master, not the data block
    EXPECT_EQ(newPseudoHandle(20), nullptr);
    state->failAllocationsAfter = -1;
    EXPECT_EQ(state->liveAllocations, live) << "the master record is freed again";
}

TEST(Wrappers, FallBackOnPseudoHandlesWithoutASuite) {
    long live = platformTestState()->liveAllocations;
    Handle h = hostNewHandle(nullptr, 12);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(hostLockHandle(nullptr, h, 1), *h);
    hostUnlockHandle(nullptr, h);
    hostDisposeHandle(nullptr, h);
    EXPECT_EQ(platformTestState()->liveAllocations, live);
}

TEST(Run, TwiceInARowKeepsTheDataSlotAndParameters) {
    Host host(PluginMain, standin::blankImage(8, 8, 3, false, 1), configFor(kHostPhotoshop));
    ASSERT_EQ(host.run(false), noErr);
    intptr_t slot = host.dataSlot();
    Handle parameters = host.record()->parameters;
    ASSERT_EQ(host.run(false), noErr);
    EXPECT_EQ(host.dataSlot(), slot);
    EXPECT_EQ(host.record()->parameters, parameters);
}

// A host handle shorter than the block is never read: it counts as no block, goes back to the
// host's suite, and the run renders with the defaults from a new block. A full-size host block
// is used as it stands.
TEST(ParameterBlock, AHostBlockTooShortCountsAsNone) {
    Host reference(PluginMain, standin::blankImage(9, 7, 3, false, 1), configFor(kHostOther));
    ASSERT_EQ(reference.run(false), noErr);
    for (int32 size : {0, 1, 12, 19, 20}) {
        SCOPED_TRACE(size);
        Host host(PluginMain, standin::blankImage(9, 7, 3, false, 1), configFor(kHostOther));
        Handle kept = standin::newHostHandle(size);
        ASSERT_NE(kept, nullptr);
        if (size == 20) setDefaultParameters(reinterpret_cast<NoiseParameters*>(*kept));
        host.record()->parameters = kept;
        ASSERT_EQ(host.run(false), noErr);
        Handle now = host.record()->parameters;
        if (size == 20) {
            EXPECT_EQ(now, kept);
        } else {
            EXPECT_FALSE(standin::isHostHandle(kept)) << "the short block goes back to the host";
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(memcmp(reinterpret_cast<const char*>(now) + sizeof(void*), "OTOF", 4), 0) << "a PseudoHandle";
        }
        ASSERT_NE(blockOf(host), nullptr);
        EXPECT_EQ(blockOf(host)->octaves, 5);
        EXPECT_EQ(host.image().pixels, reference.image().pixels);
    }
}

// A host whose master cells are one pointer long: the plug-in tells them from its own handles
// without reading past the cell and asks the host's suite their size; a short block goes back to
// the suite, a full one is used as it stands. Its own block is never handed to the host's suite.
TEST(ParameterBlock, HostCellsOfOnePointerAreNotReadPast) {
    for (int32 size : {0, 12, 19, 20, 24}) {
        SCOPED_TRACE(size);
        pointercells::queried().clear();  // addresses of earlier handles come round again
        Host host(PluginMain, standin::blankImage(8, 8, 3, false, 1), configFor(kHostOther));
        host.record()->handleProcs = pointercells::suite();
        Handle kept = pointercells::newHandle(size);
        ASSERT_NE(kept, nullptr);
        if (size >= 20) {
            setDefaultParameters(reinterpret_cast<NoiseParameters*>(*kept));
            reinterpret_cast<NoiseParameters*>(*kept)->octaves = 7;
        }
        host.record()->parameters = kept;
        EXPECT_FALSE(isPseudoHandle(kept));
        ASSERT_EQ(host.call(filterSelectorParameters), noErr);
        EXPECT_EQ(pointercells::queried().count(kept), 1u) << "the host's suite gives the size";
        Handle now = host.record()->parameters;
        ASSERT_NE(blockOf(host), nullptr);
        if (size >= 20) {
            EXPECT_EQ(now, kept);
            EXPECT_EQ(blockOf(host)->octaves, 7);
            host.record()->parameters = nullptr;
            pointercells::disposeHandle(kept);
        } else {
            EXPECT_FALSE(pointercells::isLive(kept)) << "the short block goes back to the host";
            EXPECT_TRUE(isPseudoHandle(now));
            EXPECT_EQ(blockOf(host)->octaves, 5);
            pointercells::queried().clear();  // the freed cell's address may be the new block's
            ASSERT_EQ(host.call(filterSelectorParameters), noErr);
            EXPECT_EQ(host.record()->parameters, now);
            EXPECT_EQ(pointercells::queried().count(now), 0u) << "our own block stays ours";
        }
    }
}

// Only the start of a live block from allocateLockedMemory has a size.
TEST(Platform, LockedMemorySizeKnowsOnlyLiveBlocks) {
    char* block = static_cast<char*>(allocateLockedMemory(12));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(lockedMemorySize(block), 12u);
    EXPECT_EQ(lockedMemorySize(block + 4), 0u) << "inside a block";
    Handle own = newPseudoHandle(20);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(lockedMemorySize(own), sizeof(PseudoHandle));
    EXPECT_EQ(lockedMemorySize(*own), 20u);
    int onTheStack = 0;
    void* fromTheHeap = malloc(sizeof(PseudoHandle));
    EXPECT_EQ(lockedMemorySize(&onTheStack), 0u);
    EXPECT_EQ(lockedMemorySize(fromTheHeap), 0u);
    EXPECT_EQ(lockedMemorySize(nullptr), 0u);
    free(fromTheHeap);
    disposePseudoHandle(own);
    freeLockedMemory(block);
    EXPECT_EQ(lockedMemorySize(block), 0u) << "freed";
}

// A block of the master record's size is recognised by its tag; a larger block with the same
// bytes at the tag's place is not.
TEST(PseudoHandle, RecognisedByBlockSizeAndTag) {
    Handle own = newPseudoHandle(20);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(isPseudoHandle(own));
    reinterpret_cast<PseudoHandle*>(own)->tag = 0;
    EXPECT_FALSE(isPseudoHandle(own));
    reinterpret_cast<PseudoHandle*>(own)->tag = kPseudoHandleTag;
    PseudoHandle* larger = static_cast<PseudoHandle*>(allocateLockedMemory(sizeof(PseudoHandle) + 4));
    ASSERT_NE(larger, nullptr);
    larger->data = *own;
    larger->tag = kPseudoHandleTag;
    EXPECT_FALSE(isPseudoHandle(reinterpret_cast<Handle>(larger)));
    EXPECT_FALSE(isPseudoHandle(nullptr));
    freeLockedMemory(larger);
    disposePseudoHandle(own);
}

// Continue and finish of a host that hands a short block over without a start touch nothing.
TEST(ParameterBlock, ContinueAndFinishWithAShortHostBlockTouchNothing) {
    Host host(PluginMain, standin::blankImage(8, 8, 3, false, 1), configFor(kHostOther));
    host.enableScripting();
    ASSERT_EQ(host.call(filterSelectorPrepare), noErr);
    Handle own = host.record()->parameters;
    Handle shortBlock = standin::newHostHandle(6);
    host.record()->parameters = shortBlock;
    host.record()->inRect = Rect{0, 0, 8, 8};
    EXPECT_EQ(host.call(filterSelectorContinue), noErr);
    EXPECT_EQ(host.log().abortPolls, 0);
    EXPECT_EQ(host.call(filterSelectorFinish), noErr);
    EXPECT_EQ(host.scripting()->parameters()->descriptor, nullptr) << "nothing recorded";
    standin::disposeHostHandle(shortBlock);
    host.record()->parameters = own;
}

// Each stand-in host is a process of its own kind: building a second one of another kind does
// not change how the first one's runs go.
TEST(Run, TwoHostsOfDifferentKindsInOneProcess) {
    HostConfig fireworks = configFor(kHostFireworks);
    fireworks.foreground = PSRGBColor{65535, 32896, 0};
    Host first(PluginMain, standin::blankImage(6, 5, 3, false, 1), fireworks);
    Host second(PluginMain, standin::blankImage(6, 5, 3, false, 1), configFor(kHostPremiere));
    ASSERT_EQ(first.run(false), noErr);
    EXPECT_TRUE(standin::isHostHandle(reinterpret_cast<Handle>(first.dataSlot()))) << "Fireworks globals";
    EXPECT_EQ(first.image().sample(0, 0, 0), 255u) << "colours in 0..255";
    second.record()->wholeSize = Point{0, 0};
    ASSERT_EQ(second.call(filterSelectorPrepare), noErr);
    EXPECT_EQ(second.record()->wholeSize.h, 6) << "Premiere's wholeSize";
    EXPECT_FALSE(standin::isHostHandle(reinterpret_cast<Handle>(second.dataSlot())));
    ASSERT_EQ(first.run(false), noErr);
    EXPECT_EQ(first.image().sample(0, 0, 0), 255u);
}

}  // namespace

// With documentViews a request over every plane is the document itself: inData and outData
// point into its pixels at the rectangle's corner with its row stride, and nothing is copied.
// Requests a view can't serve (padding, a streamed document) get copies. Either way the
// document ends as a copying host leaves it.
TEST(DocumentViews, ARequestOverEveryPlaneIsTheDocument) {
    struct Case {
        const char* name;
        int colourPlanes, bytesPerSample;
        bool alpha;
        Rect filter;  // empty: the whole image
        int rowPadding;
        bool streamed;
        bool view;
    } cases[] = {
        {"rgb8, whole image", 3, 1, false, {0, 0, 0, 0}, 0, false, true},
        {"rgb8+alpha, a rectangle inside", 3, 1, true, {2, 3, 9, 11}, 0, false, true},
        {"gray16, a rectangle inside", 1, 2, false, {1, 4, 5, 13}, 0, false, true},
        {"rgb48+alpha, whole image", 3, 2, true, {0, 0, 0, 0}, 0, false, true},
        {"rows padded", 3, 1, false, {0, 0, 0, 0}, 5, false, false},
        {"a streamed document", 3, 1, false, {0, 0, 0, 0}, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostConfig config = configFor(kHostPhotoshop);
        config.rowPadding = c.rowPadding;
        if (c.filter.bottom > 0) {
            config.useFilterRect = true;
            config.filterRect = c.filter;
        }
        standin::Image picture = standin::blankImage(17, 11, c.colourPlanes, c.alpha, c.bytesPerSample);
        // A streamed document starts blank.
        if (!c.streamed)
            for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = (uint8_t)(i * 7 % 128);
        Host reference(PluginMain, picture, config);
        ASSERT_EQ(reference.run(false), noErr);

        config.documentViews = true;
        std::vector<uint8_t> streamed;
        if (c.streamed) {
            config.streamRow = [&](int64, const uint8_t* row) {
                streamed.insert(streamed.end(), row, row + picture.rowBytes());
                return true;
            };
            picture.pixels.clear();
        }
        Host host(PluginMain, picture, config);
        const uint8_t* document = host.image().pixels.data();
        const void *in = nullptr, *out = nullptr;
        int32 inRowBytes = 0, outRowBytes = 0;
        host.config().progress = [&](int32, int32) {
            in = host.record()->inData;
            out = host.record()->outData;
            inRowBytes = host.record()->inRowBytes;
            outRowBytes = host.record()->outRowBytes;
        };
        ASSERT_EQ(host.run(false), noErr);
        ASSERT_NE(in, nullptr);
        const standin::Image& image = host.image();
        const VRect r = c.filter.bottom > 0 ? VRect{c.filter.top, c.filter.left, c.filter.bottom, c.filter.right}
                                            : VRect{0, 0, image.height, image.width};
        const uint8_t* corner = document + (size_t)r.top * image.rowBytes() + (size_t)r.left * image.pixelBytes();
        if (c.view) {
            EXPECT_EQ(in, corner);
            EXPECT_EQ(out, corner);
            EXPECT_EQ(inRowBytes, (int32)image.rowBytes());
            EXPECT_EQ(outRowBytes, (int32)image.rowBytes());
            EXPECT_EQ(host.log().peakBufferBytes, 0);
        } else {
            EXPECT_NE(in, out);
            EXPECT_GT(host.log().peakBufferBytes, 0);
        }
        EXPECT_EQ(host.log().calls, reference.log().calls);
        if (c.streamed)
            EXPECT_TRUE(std::equal(streamed.begin(), streamed.end(), reference.image().pixels.begin(),
                                   reference.image().pixels.end()));
        else
            EXPECT_EQ(image.pixels, reference.image().pixels);
    }
}

// A cancelled run leaves a document handed out as views as it was: the plug-in writes nothing.
TEST(DocumentViews, ACancelledRunLeavesTheDocument) {
    HostConfig config = configFor(kHostPhotoshop);
    config.documentViews = true;
    config.abort = [] { return true; };
    standin::Image picture = standin::blankImage(9, 6, 3, true, 1);
    for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = (uint8_t)(i * 13);
    Host host(PluginMain, picture, config);
    EXPECT_EQ(host.run(false), userCanceledErr);
    EXPECT_EQ(host.image().pixels, picture.pixels);
}

// A blank canvas is left to the allocator's zeroed blocks: zero colour, full opacity, on either
// side of the size from which blocks are mapped by themselves, and again after a block is reused.
TEST(DocumentBytes, BlankCanvasesAreZeroAndOpaque) {
    struct Case {
        int width, height, colourPlanes;
        bool alpha;
        int bytesPerSample;
    } cases[] = {{7, 5, 3, false, 1}, {1024, 1023, 1, true, 2}, {1024, 1024, 3, true, 1}, {1500, 1000, 3, false, 2}};
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
            standin::Image image = standin::blankImage(c.width, c.height, c.colourPlanes, c.alpha, c.bytesPerSample);
            ASSERT_EQ(image.pixels.size(), (size_t)c.height * image.rowBytes());
            const uint32_t opaque = c.bytesPerSample == 2 ? 32768 : 255;
            bool blank = true;
            for (int r = 0; r < c.height && blank; ++r)
                for (int col = 0; col < c.width && blank; ++col)
                    for (int p = 0; p < image.planes(); ++p)
                        blank = blank && image.sample(r, col, p) == (p < c.colourPlanes ? 0u : opaque);
            EXPECT_TRUE(blank);
            // Dirty the block so that the next round's canvas may come from reused memory.
            memset(image.pixels.data(), 0xA5, image.pixels.size());
        }
}
