/*
 * Renders small synthetic images through renderRegion and checks result code, output samples, host
 * callbacks and working memory. Each test builds a Fixture, adjusts its parameters, record or
 * region, renders, then compares the output with a reference calculation, an earlier render or
 * fixed numbers. The state around a render is global: host kind, thread count variable, clock,
 * allocation counters and the record of host calls. Scope objects set the first three for one
 * test, while counters are read just before and after the render they measure. Tests that count
 * polls stop the clock, because elapsed time can add polls.
 */
#include <gtest/gtest.h>
#include <math.h>

#include <dirent.h>
#include <stdlib.h>

#include <chrono>
#include <limits>
#include <string>
#include <thread>

#include "render/RenderTesting.h"
#include "render/Renderer.h"
#include "render/WorkMemoryTesting.h"
#include "tests/common/RenderFixture.h"

using renderfixture::calls;
using renderfixture::Fixture;

namespace {

// Sets the host kind for one test.
struct HostKindScope {
    HostKind saved;
    // The old kind is saved in the initialiser list, before the body overwrites it, so a test that
    // ends early on a failed assertion still restores it.
    explicit HostKindScope(HostKind kind) : saved(hostKind) { hostKind = kind; }
    ~HostKindScope() { hostKind = saved; }
};

// Sets the renderer's thread count (WISP_THREADS) for one test.
struct ThreadsScope {
    // The last argument makes setenv replace a value that is already there.
    explicit ThreadsScope(int threads) { setenv("WISP_THREADS", std::to_string(threads).c_str(), 1); }
    // The variable is removed, not put back to an earlier value, so two of these scopes must not
    // be nested.
    ~ThreadsScope() { unsetenv("WISP_THREADS"); }
};

// Replaces the renderer's clock for one test: one that stands still, or one that moves a second
// on at every reading (every look at it finds a poll due).
double clockNow;
double stillClock() { return clockNow; }
// Returns the advanced time: the first reading is 1.0, the next 2.0, so two readings are a full
// second apart.
double hastyClock() { return clockNow += 1.0; }
// One such scope may be alive at a time: the destructor clears the clock whichever scope set it.
struct ClockScope {
    explicit ClockScope(double (*clock)()) {
        // Restarted so that readings in one scope do not depend on how often an earlier test
        // looked at the clock.
        clockNow = 0;
        renderTestState()->clock = clock;
    }
    ~ClockScope() { renderTestState()->clock = nullptr; }
};

// Threads of this process now.
int threadsNow() {
    int n = 0;
    // Each thread is one entry of this directory; names starting with a dot are skipped. If it
    // can't be opened the count is 0 before and after a render, so the comparison holds trivially.
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// A joined thread can stay listed in /proc for a moment after pthread_join returns: the count,
// once it is down to `expected` or after a second.
int threadsAfterJoin(int expected) {
    int n = threadsNow();
    // 100 waits of 10 ms make up the second. A count still too high is returned as it is, and the
    // caller's comparison then fails.
    for (int i = 0; i < 100 && n > expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = threadsNow();
    }
    return n;
}

// Callbacks that note whether they ran on the thread that started the render.
std::thread::id hostThread;
// Reset by the test before each render and read after it; the callbacks below add to it.
int foreignCalls;
// Forwards to the fixture's recorder, so calls().progress fills as it does with the ordinary
// callback.
void PI_CDECL progressOnHostThread(int32 done, int32 total) {
    if (std::this_thread::get_id() != hostThread) ++foreignCalls;
    renderfixture::recordProgress(done, total);
}
Boolean PI_CDECL abortOnHostThread() {
    if (std::this_thread::get_id() != hostThread) ++foreignCalls;
    // The fixture still gives the answer, so this wrapper changes neither the poll count nor the
    // decision to cancel.
    return renderfixture::answerAbort();
}

// Row and column count from the region's corner, not from the corner of the buffer. The factor d
// and the colour scale are handed on to the reference calculation.
uint32_t expectedSample(const Fixture& f, int row, int column, int plane, double d, double colourScale) {
    return renderfixture::referenceSample(f.parameters, f.record.foreground, f.record.background, f.bytesPerSample, row,
                                          column, plane, d, colourScale);
}

// Compares each sample of the image, including those outside the region. The first colouredPlanes
// planes must equal the reference; planes after them must equal the input. A colourScale of
// 1/65535 maps 16-bit colour components to 0..1.
void expectRendered(const Fixture& f, int colouredPlanes, double d = 1.0, double colourScale = 1.0 / 65535) {
    const Rect& r = f.globals.region;
    int wrong = 0;
    for (int row = 0; row < f.height; ++row)
        for (int column = 0; column < f.width; ++column)
            for (int plane = 0; plane < f.planes; ++plane) {
                // Bottom and right are exclusive: a region from row 4 to 21 covers rows 4 to 20.
                bool inside = row >= r.top && row < r.bottom && column >= r.left && column < r.right;
                // Outside the region the buffer's fill byte 0xA5 must survive; a 16-bit sample
                // there reads as two such bytes, 0xA5A5.
                uint32_t want = !inside ? (f.bytesPerSample == 2 ? 0xA5A5u : 0xA5u)
                                : plane < colouredPlanes
                                    ? expectedSample(f, row - r.top, column - r.left, plane, d, colourScale)
                                : f.bytesPerSample == 2 && f.sample(f.in, row, column, plane) > 32768
                                    ? 32768u
                                    : f.sample(f.in, row, column, plane);
                // The increment sits behind the comparison, so wrong counts mismatches only. The
                // first five are printed; the rest show up in the total below.
                if (f.outSample(row, column, plane) != want && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << row << "," << column << " plane " << plane << ": "
                                  << f.outSample(row, column, plane) << ", want " << want;
            }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

// A quarter of 255 is 63.75, which rounds to 64; a quarter of 32768, the 16-bit white, is exactly
// 8192.
TEST(Renderer, OriginPixelIsQuarterWayToTheBackground) {
    for (int bps : {1, 2})
        for (int planes : {1, 3}) {
            Fixture f(9, 5, planes, bps);
            renderRegion(&f.globals, true);
            for (int p = 0; p < planes; ++p) EXPECT_EQ(f.outSample(0, 0, p), bps == 1 ? 64u : 8192u);
            EXPECT_EQ(f.result, 0);
        }
}

// Positions count from the region's corner, rows and padding of the host's buffers are honoured,
// and nothing outside the region is written.
TEST(Renderer, RegionMatchesTheArithmeticBitForBit) {
    struct Case {
        int planes, bps;
        NoiseParameters parameters;
    } cases[] = {
        {3, 1, {2.5f, 2.5f, 0.5f, 5, 0, 0, 0}},
        {3, 2, {1.37f, 3.1f, 0.8f, 10, -1000, 999, 321}},
        {1, 1, {10.0f, 0.0f, 1.0f, 7, 13, -250, -1000}},
        {1, 2, {4.0f, 5.0f, 0.0f, 3, 500, 7, 12}},
    };
    for (const Case& c : cases) {
        // The last argument adds padding to the rows, so a renderer that took the width for the
        // row stride would write to the wrong places.
        Fixture f(37, 23, c.planes, c.bps, 3);
        f.parameters = c.parameters;
        // Foreground and background differ in all three components, so swapped planes or colours
        // give wrong samples.
        f.record.foreground = PSRGBColor{1000, 40000, 65535};
        f.record.background = PSRGBColor{65535, 123, 0};
        // The order is top, left, bottom, right: 17 rows by 29 columns that touch no edge of the
        // 37 by 23 image.
        f.globals.region = Rect{4, 6, 21, 35};
        renderRegion(&f.globals, true);
        EXPECT_EQ(f.result, 0);
        expectRendered(f, c.planes);
    }
}

TEST(Renderer, NoOctavesGiveTheQuarterBlendEverywhere) {
    Fixture f(12, 7, 3, 1);
    // Without octaves the noise sum is zero at each pixel, leaving the fixed blend of three
    // quarters foreground and one quarter background: 0.75 x 255 = 191.25 gives 191, 0.25 x 255 =
    // 63.75 gives 64.
    f.parameters.octaves = 0;
    f.record.foreground = PSRGBColor{65535, 0, 0};
    f.record.background = PSRGBColor{0, 0, 65535};
    renderRegion(&f.globals, true);
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 12; ++c) {
            EXPECT_EQ(f.outSample(r, c, 0), 191u);
            EXPECT_EQ(f.outSample(r, c, 1), 0u);
            EXPECT_EQ(f.outSample(r, c, 2), 64u);
        }
}

TEST(Renderer, GrayTakesTheRedComponents) {
    Fixture f(20, 10, 1, 2);
    f.record.foreground = PSRGBColor{65535, 0, 0};
    // Green and blue run opposite to red, so a gray value mixed from all three components would
    // miss the expected one.
    f.record.background = PSRGBColor{0, 65535, 65535};
    renderRegion(&f.globals, true);
    EXPECT_EQ(f.outSample(0, 0, 0), 24576u);  // 1 - 0.25
    expectRendered(f, 1);
}

// Planes 2 and 4 end with the transparency plane: written back as read (16-bit above 32768
// comes back as 32768), and the colour planes are blended.
TEST(Renderer, TransparencyPlaneIsKept) {
    for (int planes : {2, 4})
        for (int bps : {1, 2}) {
            Fixture f(16, 9, planes, bps);
            // The 16-bit ramp passes 32768 from row 7 on (7 x 5000 = 35000), so both the kept and
            // the limited case occur. The 8-bit ramp ends at 8 x 28 + 15 = 239 and fits a byte.
            for (int r = 0; r < 9; ++r)
                for (int c = 0; c < 16; ++c)
                    f.setIn(r, c, planes - 1, bps == 2 ? (uint32_t)(r * 5000 + c) : (uint32_t)(r * 28 + c));
            f.parameters.x = 17;
            renderRegion(&f.globals, true);
            for (int r = 0; r < 9; ++r)
                for (int c = 0; c < 16; ++c) {
                    uint32_t in = f.sample(f.in, r, c, planes - 1);
                    EXPECT_EQ(f.outSample(r, c, planes - 1), bps == 2 && in > 32768 ? 32768u : in);
                }
            expectRendered(f, planes - 1);
        }
}

// With this host kind colour components run to 255 instead of 65535.
TEST(Renderer, FireworksColoursScaleBy1Over255) {
    HostKindScope fireworks(kHostFireworks);
    Fixture f(8, 4, 3, 1);
    f.record.foreground = PSRGBColor{255, 128, 0};
    f.record.background = PSRGBColor{0, 255, 255};
    f.parameters.octaves = 0;
    renderRegion(&f.globals, true);
    // 0.75 x (1, 128/255, 0) + 0.25 x (0, 1, 1)
    EXPECT_EQ(f.outSample(2, 3, 0), 191u);
    // 0.75 x 128 + 0.25 x 255 = 159.75, which rounds to 160.
    EXPECT_EQ(f.outSample(2, 3, 1), 160u);
    EXPECT_EQ(f.outSample(2, 3, 2), 64u);
    expectRendered(f, 3, 1.0, 1.0 / 255);
}

TEST(Renderer, ProgressAndPolls) {
    struct Case {
        int width, height, planes;
        // The total is height x (planes + 1): one unit per noise row and one per row of each
        // plane, so 100 rows with 2 planes make 300. The closing report is one past the total.
        std::vector<std::pair<int32, int32>> progress;
        // One fewer than the progress reports, because the closing report comes without a poll. In
        // the largest case 3 noise polls and 15 blend polls make 18; the transparency plane counts
        // in the total but adds no poll.
        int polls;
    } cases[] = {
        {50, 100, 2, {{0, 300}, {100, 300}, {301, 300}}, 2},
        {1, 1, 3, {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {5, 4}}, 4},
        // 250 rows: noise polls at rows 0, 100, 200; blend every 50000 elements = 50 rows.
        {1000,
         250,
         4,
         {{0, 1250},
          {100, 1250},
          {200, 1250},
          {250, 1250},
          {300, 1250},
          {350, 1250},
          {400, 1250},
          {450, 1250},
          {500, 1250},
          {550, 1250},
          {600, 1250},
          {650, 1250},
          {700, 1250},
          {750, 1250},
          {800, 1250},
          {850, 1250},
          {900, 1250},
          {950, 1250},
          {1251, 1250}},
         18},
    };
    // Time stands still, so no poll is due merely because the render runs slowly on a busy
    // machine.
    ClockScope still(stillClock);
    for (const Case& c : cases) {
        Fixture f(c.width, c.height, c.planes, 1);
        f.parameters.octaves = 1;
        renderRegion(&f.globals, true);
        EXPECT_EQ(calls().progress, c.progress) << c.width << "x" << c.height;
        EXPECT_EQ(calls().polls, c.polls);
        // calls() is one record shared by all fixtures, so the first render's counts are checked
        // before this one starts.
        Fixture quiet(c.width, c.height, c.planes, 1);
        quiet.parameters.octaves = 1;
        // Without progress the cancel test must still be polled equally often, and the image must
        // not change.
        renderRegion(&quiet.globals, false);
        EXPECT_TRUE(calls().progress.empty());
        EXPECT_EQ(calls().polls, c.polls);
        EXPECT_EQ(quiet.out, f.out);
    }
}

// A cancel at any poll: result -128, outData as it was, no final progress, everything freed.
TEST(Renderer, CancelLeavesOutputUntouched) {
    ClockScope still(stillClock);
    // With 250 rows the noise pass polls at rows 0, 100 and 200. Polls 0 and 1 therefore cancel
    // during the noise, 3 and 4 during the blend, where finished samples must not have reached the
    // output yet.
    for (int threads : {1, 4})
        for (int poll : {0, 1, 3, 4}) {
            ThreadsScope scope(threads);
            Fixture f(300, 250, 3, 2);
            f.parameters.octaves = 1;
            std::vector<uint8_t> before = f.out;
            long live = workMemoryTestState()->liveAllocations;
            // Polls count from zero: with 3 the fourth poll cancels, giving 4 polls and 4 progress
            // reports, since each poll here follows a report.
            calls().abortAtPoll = poll;
            renderRegion(&f.globals, true);
            EXPECT_EQ(f.result, userCanceledErr) << poll;
            EXPECT_EQ(calls().polls, poll + 1);
            EXPECT_EQ((int)calls().progress.size(), poll + 1);
            EXPECT_TRUE(f.out == before) << poll;
            EXPECT_EQ(workMemoryTestState()->liveAllocations, live);
        }
}

TEST(Renderer, HostWithoutProgressOrAbortStillRenders) {
    Fixture reference(120, 30, 3, 1);
    renderRegion(&reference.globals, true);
    // Same size and settings as the reference, so the missing callbacks are the one difference
    // between the two renders.
    Fixture f(120, 30, 3, 1);
    f.record.progressProc = nullptr;
    f.record.abortProc = nullptr;
    renderRegion(&f.globals, true);
    EXPECT_EQ(f.result, 0);
    EXPECT_TRUE(f.out == reference.out);
}

// The noise buffer and the threads' scratch: either missing gives memFullErr before any call.
TEST(Renderer, FailedAllocationTouchesNothing) {
    for (int planes : {1, 3, 4})
        for (int fail = 0; fail <= 2; ++fail) {
            Fixture f(10, 10, planes, 1);
            std::vector<uint8_t> before = f.out;
            long live = workMemoryTestState()->liveAllocations;
            // The number of allocations that still succeed: 0 fails the first, 1 the second. With
            // 2 a third one would fail, so a good render shows that two are enough.
            workMemoryTestState()->failAllocationsAfter = fail;
            renderRegion(&f.globals, true);
            // Switched off before the checks, so that the failure setting cannot reach a later
            // render.
            workMemoryTestState()->failAllocationsAfter = -1;
            EXPECT_EQ(workMemoryTestState()->liveAllocations, live);
            if (fail == 2) {
                EXPECT_EQ(f.result, 0);
                expectRendered(f, planes == 4 ? 3 : planes);
                continue;
            }
            EXPECT_EQ(f.result, memFullErr) << planes << " planes, allocation " << fail;
            EXPECT_TRUE(f.out == before);
            EXPECT_TRUE(calls().progress.empty());
            EXPECT_EQ(calls().polls, 0);
        }
}

// The working memory: one float per pixel of the region and a row's scratch per thread.
TEST(Renderer, WorkingMemoryIsOneFloatPerPixel) {
    for (int threads : {1, 4}) {
        ThreadsScope scope(threads);
        Fixture f(512, 300, 4, 2);
        // The high-water mark is lowered to the present level, so the peak read afterwards belongs
        // to this render alone.
        workMemoryTestState()->peakBytes = workMemoryTestState()->liveBytes;
        size_t before = workMemoryTestState()->liveBytes;
        renderRegion(&f.globals, true);
        EXPECT_EQ(f.result, 0);
        // An upper bound per thread: 257 x 8 x 8 + 512 x 28 + 64 = 30848 bytes. The noise buffer
        // takes 512 x 300 x 4 = 614400 bytes, so one thread may reach 645312 bytes in all and four
        // threads 737856.
        size_t rowScratch = 257 * 8 * sizeof(double) + 512 * (3 * sizeof(double) + sizeof(int32_t)) + 64;
        EXPECT_LE(workMemoryTestState()->peakBytes - before, 512u * 300u * 4u + threads * rowScratch + 64);
        EXPECT_EQ(workMemoryTestState()->liveBytes, before);
    }
}

// Every thread count gives the same bytes and the same host calls as one thread, every call on
// the host's thread, and no thread is left when the render returns.
TEST(Renderer, ThreadCountsGiveTheSameBytesAndCalls) {
    // The regions vary in offset and size, and the last case has 9 rows for up to 16 threads, so
    // some threads may find no row to do.
    struct Case {
        int width, height, planes, bps, padding;
        Rect region;
        NoiseParameters parameters;
    } cases[] = {
        {150, 230, 3, 1, 0, {0, 0, 230, 150}, {2.5f, 2.5f, 0.5f, 5, 0, 0, 0}},
        {61, 203, 4, 2, 6, {2, 3, 201, 60}, {1.37f, 3.1f, 0.8f, 10, -1000, 999, 321}},
        {40, 120, 2, 1, 1, {7, 0, 117, 33}, {4.0f, -2.0f, -0.9f, 19, 500, 7, 12}},
        {33, 9, 1, 2, 0, {0, 0, 9, 33}, {1e-7f, 2.5f, 0.5f, 6, 3, 1, 2}},
    };
    ClockScope still(stillClock);
    {
        // A first render with threads, so that threads a runtime starts once (a sanitizer's)
        // are there before the counting.
        ThreadsScope scope(2);
        Fixture warm(8, 8, 3, 1);
        renderRegion(&warm.globals, true);
    }
    for (const Case& c : cases) {
        std::vector<uint8_t> single;
        std::vector<std::pair<int32, int32>> singleProgress;
        int singlePolls = 0;
        // One thread must come first: its bytes, progress and polls are the reference for the
        // other counts.
        for (int threads : {1, 2, 3, 16}) {
            ThreadsScope scope(threads);
            Fixture f(c.width, c.height, c.planes, c.bps, c.padding);
            // A pattern in the last plane, so that a transparency plane copied from the wrong row
            // or column is noticed.
            for (int r = 0; r < c.height; ++r)
                for (int col = 0; col < c.width; ++col) f.setIn(r, col, c.planes - 1, (uint32_t)(r * 7 + col * 300));
            f.parameters = c.parameters;
            f.record.foreground = PSRGBColor{1000, 40000, 65535};
            f.record.background = PSRGBColor{65535, 123, 0};
            f.globals.region = c.region;
            f.record.progressProc = progressOnHostThread;
            f.record.abortProc = abortOnHostThread;
            // Set before the render, because the callbacks compare their own thread with it.
            hostThread = std::this_thread::get_id();
            foreignCalls = 0;
            // Counted right before the render, so the comparison afterwards covers just the
            // threads this render started.
            int before = threadsNow();
            renderRegion(&f.globals, true);
            EXPECT_EQ(f.result, 0);
            EXPECT_EQ(foreignCalls, 0) << "callbacks off the host's thread, " << threads << " threads";
            EXPECT_EQ(threadsAfterJoin(before), before) << "threads left running, " << threads << " threads";
            // The single-threaded image is itself checked against the reference, so agreement
            // between thread counts also means agreement with the arithmetic.
            if (threads == 1) {
                expectRendered(f, c.planes == 2 || c.planes == 4 ? c.planes - 1 : c.planes);
                single = f.out;
                singleProgress = calls().progress;
                singlePolls = calls().polls;
                continue;
            }
            EXPECT_TRUE(f.out == single) << threads << " threads, " << c.width << "x" << c.height;
            EXPECT_EQ(calls().progress, singleProgress) << threads << " threads";
            EXPECT_EQ(calls().polls, singlePolls) << threads << " threads";
        }
    }
}

// A stretch between two polls that runs long (a huge octave count with |gain| near 1) polls
// the cancel test alone whenever a quarter of a second has passed, on one thread and while
// workers compute; a cancel there is a cancel like any other. A render that reaches every poll
// in time sees no extra call.
TEST(Renderer, LongStretchesPollTheCancelTestAlone) {
    // Two rows and three planes give a total of 2 x 4 = 8: the noise ends at 2, each plane adds 2,
    // and the closing report is 9.
    const std::vector<std::pair<int32, int32>> regular = {{0, 8}, {2, 8}, {4, 8}, {6, 8}, {9, 8}};
    // 0.99999 to the power 32767 is about 0.72, so even the last octave has weight and the octave
    // loop cannot end early on a vanishing amplitude.
    auto slow = [](Fixture& f) {
        f.parameters = NoiseParameters{2.5f, 2.5f, 0.99999f, 32767, 3, 5, 7};
        f.record.foreground = PSRGBColor{1000, 40000, 65535};
    };
    for (int threads : {1, 4}) {
        ThreadsScope scope(threads);
        {
            // The inner block ends this scope before the hasty clock is installed; otherwise its
            // destructor would take that clock away again.
            ClockScope still(stillClock);
            Fixture f(32, 2, 3, 1);
            slow(f);
            renderRegion(&f.globals, true);
            EXPECT_EQ(calls().progress, regular);
            EXPECT_EQ(calls().polls, 4) << threads << " threads";
        }
        ClockScope hasty(hastyClock);
        Fixture f(32, 2, 3, 1);
        slow(f);
        renderRegion(&f.globals, true);
        EXPECT_EQ(f.result, 0);
        EXPECT_EQ(calls().progress, regular);
        // A lower bound only, as the number of extra polls depends on how often the renderer looks
        // at the clock. The progress list above must stay the regular one.
        EXPECT_GT(calls().polls, 4) << threads << " threads";
        expectRendered(f, 3);

        Fixture cancelled(32, 2, 3, 1);
        slow(cancelled);
        std::vector<uint8_t> before = cancelled.out;
        long live = workMemoryTestState()->liveAllocations;
        calls().abortAtPoll = 1;  // the first poll after the one before row 0
        renderRegion(&cancelled.globals, true);
        EXPECT_EQ(cancelled.result, userCanceledErr);
        EXPECT_EQ(calls().polls, 2);
        // Just the report at row 0: the poll that cancelled was an extra one, which brings no
        // progress report.
        EXPECT_EQ(calls().progress.size(), 1u);
        EXPECT_TRUE(cancelled.out == before);
        EXPECT_EQ(workMemoryTestState()->liveAllocations, live);
    }
}

TEST(Renderer, EmptyRegionDoesNothing) {
    // In turn: no rows, bottom above top, no columns, right before left. Negative extents must
    // count as empty too.
    const Rect empty[] = {{5, 0, 5, 10}, {6, 0, 2, 10}, {0, 4, 10, 4}, {0, 9, 10, 1}};
    for (const Rect& region : empty) {
        Fixture f(10, 10, 3, 1);
        f.globals.region = region;
        // The running total of allocations, not the live ones, so a buffer taken and freed again
        // would also be seen.
        long allocations = workMemoryTestState()->allocations;
        renderRegion(&f.globals, true);
        EXPECT_EQ(workMemoryTestState()->allocations, allocations);
        EXPECT_TRUE(calls().progress.empty());
        EXPECT_EQ(calls().polls, 0);
        for (uint8_t b : f.out) EXPECT_EQ(b, 0xA5);
    }
}

TEST(Renderer, AfterEffectsProxyFactor) {
    HostKindScope afterEffects(kHostAfterEffects);
    Fixture f(4, 4, 3, 1);
    // The order matters, as a width is judged against earlier ones: 251 and 501 are a quarter and
    // a half of 1001 rounded up, 800 is neither and counts as full size, and 200 and 400 are then
    // its parts. For 1 after 2 both fractions round up to 1, and the quarter is expected.
    struct Step {
        int16 width;
        double factor;
    } steps[] = {
        {30011, -1}, {1001, 1},   {251, 0.25}, {501, 0.5}, {1001, 1}, {800, 1},
        {800, 1},    {200, 0.25}, {400, 0.5},  {2, 1},     {1, 0.25}, {1, 0.25},
    };
    for (const Step& s : steps) {
        f.record.wholeSize.h = s.width;
        double factor = proxyFactor(&f.globals);
        // A negative factor marks a step without expectation: the first width is judged against
        // whatever an earlier test left behind.
        if (s.factor >= 0) {
            EXPECT_EQ(factor, s.factor) << s.width;
        }
    }
}

// At half and quarter size the offsets scale by the factor and the divisor is 50 or 25.
TEST(Renderer, AfterEffectsProxyRendersAtTheFactor) {
    HostKindScope afterEffects(kHostAfterEffects);
    struct Step {
        int16 width;
        double factor;
    } steps[] = {{30011, 1}, {1001, 1}, {501, 0.5}, {251, 0.25}, {1001, 1}};
    for (const Step& s : steps) {
        Fixture f(31, 17, 3, 2);
        // 301, -77 and 45 are odd, so their halves and quarters have fractions (301 becomes 150.5)
        // and the renderer must treat these as the reference does.
        f.parameters = NoiseParameters{1.5f, 2.5f, 0.5f, 6, 301, -77, 45};
        f.record.wholeSize.h = s.width;
        renderRegion(&f.globals, true);
        // The first step only settles the remembered width; its own factor may depend on tests
        // that ran before.
        if (s.width != 30011) expectRendered(f, 3, s.factor);
    }
}

// Parameter blocks kept by a host or played back may hold anything: the render finishes with a
// defined image, the same every time, and with the same buffers freed.
TEST(Renderer, UntrustedParametersGiveADefinedImage) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Each block disturbs one or two fields: scale first, then lacunarity, gain, octaves and at
    // last the offsets at the ends of the 16-bit range.
    const NoiseParameters blocks[] = {
        {0.0f, 2.5f, 0.5f, 5, 0, 0, 0},
        {-0.0f, 2.5f, 0.5f, 5, 3, 0, 0},
        {-2.5f, 2.5f, 0.5f, 5, 0, 0, 0},
        {nan, 2.5f, 0.5f, 5, 0, 0, 0},
        {inf, 2.5f, 0.5f, 5, 0, 0, 0},
        {-inf, 2.5f, 0.5f, 5, 0, 0, 0},
        {1e-30f, 2.5f, 0.5f, 5, 0, 0, 0},
        {1e30f, 2.5f, 0.5f, 5, 0, 0, 0},
        {2.5f, nan, 0.5f, 5, 0, 0, 0},
        {2.5f, inf, 0.5f, 5, 0, 0, 0},
        {2.5f, 3e38f, 0.5f, 5, 0, 0, 0},
        {2.5f, -5.0f, 0.5f, 5, 0, 0, 0},
        {2.5f, 2.5f, nan, 5, 0, 0, 0},
        {2.5f, 2.5f, inf, 5, 0, 0, 0},
        {2.5f, 2.5f, -inf, 5, 0, 0, 0},
        {2.5f, 2.5f, 3e38f, 12, 0, 0, 0},
        {2.5f, 2.5f, -1.0f, 5, 0, 0, 0},
        {2.5f, 2.5f, 0.5f, 32767, 0, 0, 0},
        {2.5f, 2.5f, 0.5f, -32768, 0, 0, 0},
        {2.5f, 2.5f, 1.0f, 32767, 0, 0, 0},
        {2.5f, 5.0f, 0.99f, 32767, 1, 2, 3},
        {1.0f, 5.0f, 0.5f, 200, -32768, 32767, -32768},
        {2.5f, 2.5f, 0.5f, 5, -32768, -32768, 32767},
    };
    for (const NoiseParameters& p : blocks)
        for (int bps : {1, 2}) {
            Fixture f(6, 5, 3, bps);
            f.parameters = p;
            long live = workMemoryTestState()->liveAllocations;
            renderRegion(&f.globals, true);
            EXPECT_EQ(f.result, 0);
            EXPECT_EQ(workMemoryTestState()->liveAllocations, live);
            // A second fixture with equal input: a value read from uninitialised memory would be
            // likely to differ between the two renders.
            Fixture again(6, 5, 3, bps);
            again.parameters = p;
            renderRegion(&again.globals, true);
            EXPECT_TRUE(f.out == again.out) << "scale " << p.scale << ", lacunarity " << p.lacunarity << ", gain "
                                            << p.gain << ", octaves " << p.octaves;
            // The bound matters for 16-bit samples, where white is 32768 and the type could hold
            // more; an 8-bit sample can't exceed 255.
            for (int r = 0; r < 5; ++r)
                for (int c = 0; c < 6; ++c)
                    for (int pl = 0; pl < 3; ++pl) EXPECT_LE(f.outSample(r, c, pl), bps == 2 ? 32768u : 255u);
        }
}

// NaN values (a NaN gain) take the foreground colour; values beyond the float range (a huge
// gain) the background colour.
TEST(Renderer, NonFiniteValuesTakeTheClampedColours) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Fixture f(6, 5, 3, 1);
    // Red is foreground alone and blue background alone, so planes 0 and 2 show directly which
    // colour a pixel took.
    f.record.foreground = PSRGBColor{65535, 0, 0};
    f.record.background = PSRGBColor{0, 0, 65535};
    f.parameters.gain = nan;
    f.parameters.x = 7;
    renderRegion(&f.globals, true);
    EXPECT_EQ(f.outSample(2, 2, 0), 255u);
    EXPECT_EQ(f.outSample(2, 2, 2), 0u);
    Fixture g(6, 5, 3, 1);
    g.record.foreground = PSRGBColor{65535, 0, 0};
    g.record.background = PSRGBColor{0, 0, 65535};
    // The square of this gain, 9e76, is already beyond the largest float, about 3.4e38, so with 12
    // octaves the sum leaves the float range.
    g.parameters.gain = 3e38f;
    g.parameters.octaves = 12;
    g.parameters.x = 7;
    renderRegion(&g.globals, true);
    EXPECT_EQ(g.outSample(2, 2, 0), 0u);
    EXPECT_EQ(g.outSample(2, 2, 2), 255u);
}
