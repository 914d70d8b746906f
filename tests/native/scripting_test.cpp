// The scripting reader and writer against the stand-in host's descriptor suite.
#include <gtest/gtest.h>
#include <math.h>
#include <stddef.h>
#include <string.h>

#include <functional>
#include <limits>

#include "state/Globals.h"
#include "state/Parameters.h"
#include "plugin/PluginMain.h"
#include "scripting/Scripting.h"
#include "standin/DescriptorSuite.h"
#include "standin/Host.h"

namespace {

using standin::Descriptor;
using standin::DescriptorItem;
using standin::DescriptorSuite;
using standin::DescriptorSuiteVariant;
using standin::HandleSuiteKind;
using standin::Host;
using standin::HostConfig;

// The items go in as given, in order and with repeated keys kept. The repeated-key test and the
// tests that index items by position depend on that.
Descriptor descriptorOf(std::initializer_list<DescriptorItem> items) {
    Descriptor d;
    d.items = items;
    return d;
}

DescriptorItem integerItem(DescriptorKeyID key, int32 value) { return DescriptorItem::integerItem(key, value); }
DescriptorItem floatItem(DescriptorKeyID key, double value) { return DescriptorItem::floatItem(key, value); }

// Each of the seven values differs from its default (2.5, 2.5, 0.5, 5, 0, 0, 0), so a field the
// reader skips shows up in a comparison. The order is the one the writer records in, which puts
// the scale at index 0 and the octaves at index 3; tests that replace single items use those
// indexes.
Descriptor fullDescriptor() {
    return descriptorOf({floatItem(keyScale, 4.0), floatItem(keyLacunarity, 1.5), floatItem(keyGain, 0.25),
                         integerItem(keyOctaves, 3), integerItem(keyXOffset, 10), integerItem(keyYOffset, -20),
                         integerItem(keyZOffset, 30)});
}

// Expected blocks start from the plug-in's own defaults, so a test states just the fields it
// expects to change.
NoiseParameters defaults() {
    NoiseParameters p;
    setDefaultParameters(&p);
    return p;
}

// The comparison is on bytes, not values: 0.0f and -0.0f differ, while two NaNs with the same bits
// are equal. It covers every field at once, so a stray write to a field the test didn't think of
// fails too.
bool sameBlock(const NoiseParameters& a, const NoiseParameters& b) { return memcmp(&a, &b, sizeof a) == 0; }

// Nine significant digits tell any two different floats apart, so a mismatch in the last bit is
// visible in the failure message.
std::string describe(const NoiseParameters& p) {
    char text[160];
    snprintf(text, sizeof text, "scale %.9g lacunarity %.9g gain %.9g octaves %d x %d y %d z %d", p.scale, p.lacunarity,
             p.gain, p.octaves, p.x, p.y, p.z);
    return text;
}

// A host with scripting on a small RGB image; the parameter block exists after the first call.
struct ScriptedHost {
    explicit ScriptedHost(HandleSuiteKind handles = HandleSuiteKind::full)
        : host(PluginMain, standin::blankImage(16, 8, 3, false, 1), configWith(handles)) {
        // suite() dereferences host.scripting() unchecked, so scripting is switched on here,
        // before a test can touch the suite.
        host.enableScripting();
    }
    static HostConfig configWith(HandleSuiteKind handles) {
        HostConfig config;
        config.handleSuite = handles;
        return config;
    }
    DescriptorSuite& suite() { return *host.scripting(); }
    // Not for use with the variant that hands over no parameters: this dereferences the record's
    // pointer. Tests that cover that variant go through suite().parameters(), which they check for
    // null.
    PIDescriptorParameters& parameters() { return *host.record()->descriptorParameters; }
    // Valid only once the plug-in has made its parameter block, so a test must run the host, call
    // prepare or use readDirectly first.
    NoiseParameters& block() { return *noiseParameters(host.record()); }

    // readScriptingParameters on its own, with the globals as start would hand them over.
    OSErr readDirectly(int16 showDialog, int16* result) {
        // The reader writes into the parameter block, which prepare creates. A second call on the
        // same host finds the block in place and skips prepare, so values read earlier are not
        // disturbed by another selector call.
        if (!host.record()->parameters) host.call(filterSelectorPrepare);
        FilterGlobals globals;
        // Every global the reader might look at is zero apart from the three set below.
        memset(&globals, 0, sizeof globals);
        globals.result = result;
        globals.filterRecord = host.record();
        globals.showDialog = showDialog;
        OSErr error = readScriptingParameters(&globals);
        // The globals are gone when this returns, so the flag is copied out for the test to look
        // at.
        lastShowDialog = globals.showDialog;
        return error;
    }

    Host host;
    // -1 is neither of the values the tests expect, so a check made without a call to readDirectly
    // fails.
    int16 lastShowDialog = -1;
};

// ---- Availability ----

void nullReadSlot(ReadDescriptorProcs& procs, int slot) {
    // The procedures have different types, so the slot is addressed by offset from the first one
    // and overwritten with the bytes of a null pointer. Slot 0 is openReadDescriptorProc and slot
    // 17 lies 17 pointers after it. This relies on the procedures standing next to each other in
    // the structure.
    void* none = nullptr;
    memcpy(reinterpret_cast<char*>(&procs) + offsetof(ReadDescriptorProcs, openReadDescriptorProc) +
               (size_t)slot * sizeof(void*),
           &none, sizeof none);
}

TEST(DescriptorSuiteAvailable, TheFullSuite) {
    ScriptedHost h;
    EXPECT_TRUE(descriptorSuiteAvailable(&h.parameters()));
}

// Each case changes one thing on a fresh host, so no failure can be owed to an earlier case.
// Versions are tried at 1 and at -1, which rules out a check that looks in one direction only.
TEST(DescriptorSuiteAvailable, EveryBrokenVariantIsUnavailable) {
    struct Case {
        const char* what;
        std::function<void(DescriptorSuite&)> breakIt;
    } cases[] = {
        {"descriptorParametersVersion 1",
         [](DescriptorSuite& s) { s.setVariant(DescriptorSuiteVariant::parametersVersion1); }},
        {"descriptorParametersVersion -1",
         [](DescriptorSuite& s) { s.parameters()->descriptorParametersVersion = -1; }},
        {"numReadDescriptorProcs 17", [](DescriptorSuite& s) { s.setVariant(DescriptorSuiteVariant::readProcs17); }},
        {"numWriteDescriptorProcs 15", [](DescriptorSuite& s) { s.setVariant(DescriptorSuiteVariant::writeProcs15); }},
        {"readDescriptorProcsVersion 1", [](DescriptorSuite& s) { s.readProcs().readDescriptorProcsVersion = 1; }},
        {"writeDescriptorProcsVersion 1", [](DescriptorSuite& s) { s.writeProcs().writeDescriptorProcsVersion = 1; }},
        {"readDescriptorProcsVersion -1", [](DescriptorSuite& s) { s.readProcs().readDescriptorProcsVersion = -1; }},
        {"readDescriptorProcs null", [](DescriptorSuite& s) { s.parameters()->readDescriptorProcs = nullptr; }},
        {"writeDescriptorProcs null", [](DescriptorSuite& s) { s.parameters()->writeDescriptorProcs = nullptr; }},
        {"getPinnedUnitFloatProc null", [](DescriptorSuite& s) { s.setVariant(DescriptorSuiteVariant::nullReadProc); }},
    };
    for (const Case& c : cases) {
        ScriptedHost h;
        c.breakIt(h.suite());
        EXPECT_FALSE(descriptorSuiteAvailable(h.suite().parameters())) << c.what;
    }
    EXPECT_FALSE(descriptorSuiteAvailable(nullptr));
    // There are 18 read procedures and each must be present. A new host per slot means exactly one
    // is null at a time, so a loop in the checker that starts late or stops early is caught at the
    // slot it misses.
    for (int slot = 0; slot < 18; ++slot) {
        ScriptedHost h;
        nullReadSlot(h.suite().readProcs(), slot);
        EXPECT_FALSE(descriptorSuiteAvailable(&h.parameters())) << "read slot " << slot + 1;
    }
}

// Missing write procedures don't make the suite unusable, so values can still be read from such a
// host. The writer has to look at its pointers itself, which NullWriteProceduresAreNotCalled
// covers.
TEST(DescriptorSuiteAvailable, WriteProcedurePointersAreNotExamined) {
    ScriptedHost h;
    h.suite().writeProcs().putFloatProc = nullptr;
    h.suite().writeProcs().putScopedObjectProc = nullptr;
    EXPECT_TRUE(descriptorSuiteAvailable(&h.parameters()));
}

// An unusable suite: nothing is read, showDialog stays, nothing is recorded.
TEST(Scripting, AnUnusableSuiteIsIgnored) {
    const DescriptorSuiteVariant variants[] = {
        DescriptorSuiteVariant::noParameters, DescriptorSuiteVariant::parametersVersion1,
        DescriptorSuiteVariant::readProcs17, DescriptorSuiteVariant::nullReadProc,
        DescriptorSuiteVariant::writeProcs15};
    for (DescriptorSuiteVariant variant : variants) {
        SCOPED_TRACE((int)variant);
        ScriptedHost h;
        h.suite().setVariant(variant);
        // The 9 is bait: the default is 5, so reading this descriptor despite the unusable suite
        // would show in the block.
        ASSERT_TRUE(h.suite().setPlayback(descriptorOf({integerItem(keyOctaves, 9)}), plugInDialogDontDisplay));
        // Taken before the run, because afterwards the field alone couldn't tell whether the
        // handle had been released or replaced. One variant has no parameters structure at all,
        // hence the null check.
        Handle playback = h.suite().parameters() ? h.suite().parameters()->descriptor : nullptr;
        // No parameters selector: showDialog stays 0, the run goes through without a dialog.
        EXPECT_EQ(h.host.run(false), noErr);
        EXPECT_TRUE(sameBlock(h.block(), defaults())) << describe(h.block());
        EXPECT_FALSE(h.suite().hasRecorded());
        // A completed recording sets plugInDialogOptional, so plugInDialogNone shows the writer
        // left this field alone as well.
        EXPECT_EQ(h.suite().recordInfo(), plugInDialogNone);
        if (variant != DescriptorSuiteVariant::noParameters) {
            EXPECT_TRUE(standin::isHostHandle(playback));
            EXPECT_EQ(h.suite().parameters()->descriptor, playback);
        }
        // The parameters selector asked for the dialog, and playInfo 0 does not take that back
        // (natively the dialog can't run: the run ends cancelled).
        EXPECT_EQ(h.host.run(true), userCanceledErr);
    }
}

// ---- Play mode ----

TEST(Scripting, PlayInfoAloneDecidesTheDialog) {
    // The expected dialog is true in exactly the rows whose playInfo is plugInDialogDisplay. The
    // other columns vary to show they have no say: Display raises the flag even without the
    // parameters selector, DontDisplay and Silent take back what that selector asked for, and the
    // values 3 and -1 count as no dialog.
    struct Case {
        int16 playInfo;
        bool parametersSelector;
        bool withDescriptor;
        bool failOpen;
        bool dialog;
    } cases[] = {
        {plugInDialogDontDisplay, true, true, false, false},
        {plugInDialogSilent, true, true, false, false},
        {plugInDialogDontDisplay, true, false, false, false},
        {plugInDialogDontDisplay, true, true, true, false},
        {plugInDialogDisplay, false, true, false, true},
        {plugInDialogDisplay, true, true, false, true},
        {plugInDialogDisplay, false, false, false, true},
        {plugInDialogDisplay, false, true, true, true},
        {3, true, true, false, false},
        {-1, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "playInfo " << c.playInfo << " parameters " << c.parametersSelector
                                          << " descriptor " << c.withDescriptor << " failOpen " << c.failOpen);
        ScriptedHost h;
        if (c.withDescriptor) {
            ASSERT_TRUE(h.suite().setPlayback(fullDescriptor(), c.playInfo));
        }
        // Rows without a descriptor skip setPlayback, so playInfo has to be set here for them.
        h.suite().setPlayInfo(c.playInfo);
        h.suite().setFailOpenRead(c.failOpen);
        int16 result = h.host.run(c.parametersSelector);
        // The native build has no dialog: a run that asks for one ends cancelled.
        EXPECT_EQ(result, c.dialog ? userCanceledErr : noErr);
    }
}

TEST(Scripting, ReaderSetsShowDialogEvenWithoutAToken) {
    ScriptedHost h;
    h.suite().setFailOpenRead(true);
    h.suite().setPlayInfo(plugInDialogDisplay);
    int16 result = 0;
    // Both calls pass in the opposite of what they expect back, 0 for 1 and then 1 for 0. A reader
    // that returned early on the missing token would leave the flag unchanged and fail one of
    // them.
    EXPECT_EQ(h.readDirectly(0, &result), noErr);
    EXPECT_EQ(h.lastShowDialog, 1);
    h.suite().setPlayInfo(plugInDialogSilent);
    EXPECT_EQ(h.readDirectly(1, &result), noErr);
    EXPECT_EQ(h.lastShowDialog, 0);
    EXPECT_EQ(result, noErr);
}

// ---- Reading values ----

TEST(Scripting, APartialDescriptorChangesOnlyItsKeys) {
    ScriptedHost h;
    ASSERT_TRUE(h.suite().setPlayback(descriptorOf({integerItem(keyOctaves, 7)}), plugInDialogDontDisplay));
    int16 result = 0;
    // The close reports the six keys that were not supplied. The reader returns that error to its
    // caller but keeps it out of the host's result, since a partial descriptor is valid and the
    // other fields keep their values.
    EXPECT_EQ(h.readDirectly(1, &result), errMissingParameter);
    EXPECT_EQ(result, noErr) << "errMissingParameter does not reach the host";
    NoiseParameters expected = defaults();
    expected.octaves = 7;
    EXPECT_TRUE(sameBlock(h.block(), expected)) << describe(h.block());
}

TEST(Scripting, ValuesAreStoredWithoutRangeChecks) {
    // Integers keep their low 16 bits, read as signed: 70000 - 65536 = 4464, 40000 - 65536 =
    // -25536, -70000 + 65536 = -4464, and 65535 becomes -1. Doubles convert to the nearest float:
    // 1 + 3/2^25 lies three quarters of the way from 1 to the next float, 1 + 1/2^23, so it goes
    // up where truncation would give 1. Overflow becomes infinity, and NaN passes through.
    struct Case {
        DescriptorItem item;
        // A predicate rather than an expected value, because NaN compares unequal even to itself.
        std::function<bool(const NoiseParameters&)> holds;
        const char* what;
    } cases[] = {
        {integerItem(keyOctaves, 70000), [](const NoiseParameters& p) { return p.octaves == 4464; }, "70000 -> 4464"},
        {integerItem(keyOctaves, 40000), [](const NoiseParameters& p) { return p.octaves == -25536; }, "40000"},
        {integerItem(keyXOffset, -1000), [](const NoiseParameters& p) { return p.x == -1000; }, "x -1000"},
        {integerItem(keyYOffset, -70000), [](const NoiseParameters& p) { return p.y == -4464; }, "y -70000"},
        {integerItem(keyZOffset, std::numeric_limits<int32>::min()), [](const NoiseParameters& p) { return p.z == 0; },
         "z INT32_MIN"},
        {integerItem(keyZOffset, 65535), [](const NoiseParameters& p) { return p.z == -1; }, "z 65535"},
        {floatItem(keyScale, 0.1), [](const NoiseParameters& p) { return p.scale == 0.1f; }, "0.1 nearest float"},
        {floatItem(keyGain, 1.0 + 1.0 / (1 << 25)), [](const NoiseParameters& p) { return p.gain == 1.0f; },
         "halfway rounds to even"},
        {floatItem(keyGain, 1.0 + 3.0 / (1 << 25)),
         [](const NoiseParameters& p) { return p.gain == 1.0f + 1.0f / (1 << 23); }, "rounds to nearest, not down"},
        {floatItem(keyLacunarity, -3.5), [](const NoiseParameters& p) { return p.lacunarity == -3.5f; }, "negative"},
        {floatItem(keyLacunarity, 1e300), [](const NoiseParameters& p) { return isinf(p.lacunarity); }, "overflow"},
        {floatItem(keyScale, std::numeric_limits<double>::quiet_NaN()),
         [](const NoiseParameters& p) { return isnan(p.scale); }, "NaN"},
    };
    for (const Case& c : cases) {
        ScriptedHost h;
        ASSERT_TRUE(h.suite().setPlayback(descriptorOf({c.item}), plugInDialogDontDisplay));
        int16 result = 0;
        // The return value is ignored: with one key supplied it reports the missing ones. What
        // matters is that the host's result stays noErr even for values far out of range.
        h.readDirectly(0, &result);
        EXPECT_TRUE(c.holds(h.block())) << c.what << ": " << describe(h.block());
        EXPECT_EQ(result, noErr) << c.what;
    }
}

TEST(Scripting, UnknownKeysAreSkippedAndTheLastRepeatStands) {
    ScriptedHost h;
    // The second unknown key differs from the scale's key in its last character only, so the scale
    // must stay at 2.5; a looser match would store 8. The gain comes after both unknown keys and
    // shows that reading goes on past them.
    Descriptor d = descriptorOf({integerItem(keyOctaves, 3), integerItem(PI_FOURCC('a', 'b', 'c', 'd'), 9),
                                 floatItem(PI_FOURCC('S', 'c', 'l', 'e'), 8.0), integerItem(keyOctaves, 8),
                                 floatItem(keyGain, 0.25)});
    ASSERT_TRUE(h.suite().setPlayback(d, plugInDialogDontDisplay));
    int16 result = 0;
    h.readDirectly(0, &result);
    NoiseParameters expected = defaults();
    expected.octaves = 8;
    expected.gain = 0.25f;
    EXPECT_TRUE(sameBlock(h.block(), expected)) << describe(h.block());
    EXPECT_EQ(result, noErr);
}

TEST(Scripting, KeyOrderDoesNotMatter) {
    Descriptor inOrder = fullDescriptor();
    Descriptor reversed;
    reversed.items.assign(inOrder.items.rbegin(), inOrder.items.rend());
    ScriptedHost a, b;
    ASSERT_TRUE(a.suite().setPlayback(inOrder, plugInDialogDontDisplay));
    ASSERT_TRUE(b.suite().setPlayback(reversed, plugInDialogDontDisplay));
    int16 result = 0;
    EXPECT_EQ(a.readDirectly(0, &result), noErr);
    EXPECT_EQ(b.readDirectly(0, &result), noErr);
    EXPECT_TRUE(sameBlock(a.block(), b.block()));
    // Comparing the two blocks with each other isn't enough, since two hosts that read nothing
    // would agree as well. The literal pins the actual values, in field order: scale, lacunarity,
    // gain, octaves, x, y, z.
    NoiseParameters expected = {4.0f, 1.5f, 0.25f, 3, 10, -20, 30};
    EXPECT_TRUE(sameBlock(a.block(), expected)) << describe(a.block());
}

// A get that fails (another type under the key) leaves the field alone; its error is the
// close error, which reaches the host.
TEST(Scripting, AFailingGetLeavesTheFieldAndItsErrorReachesTheHost) {
    ScriptedHost h;
    Descriptor d = fullDescriptor();
    d.items[0] = integerItem(keyScale, 7);    // "Scl " as long
    d.items[3] = floatItem(keyOctaves, 9.0);  // "Octv" as doub
    ASSERT_TRUE(h.suite().setPlayback(d, plugInDialogDontDisplay));
    int16 result = 0;
    EXPECT_EQ(h.readDirectly(0, &result), standin::kDescriptorTypeMismatch);
    EXPECT_EQ(result, standin::kDescriptorTypeMismatch);
    // The scale and octaves keep their defaults, 2.5 and 5. The other five come from the
    // descriptor, including those that follow each failed item, so one failure doesn't end the
    // loop.
    NoiseParameters expected = {2.5f, 1.5f, 0.25f, 5, 10, -20, 30};
    EXPECT_TRUE(sameBlock(h.block(), expected)) << describe(h.block());
}

TEST(Scripting, CloseErrorsOtherThanMissingParameterReachTheResult) {
    // The first column is what closing gives and what the reader returns unchanged; the second is
    // what the host sees. They differ for errMissingParameter alone. The positive code 2 is there
    // because a test for negative errors would let it slip by.
    struct Case {
        OSErr close;
        OSErr result;
    } cases[] = {{noErr, noErr}, {errMissingParameter, noErr}, {-36, -36}, {memFullErr, memFullErr}, {2, 2}};
    for (const Case& c : cases) {
        ScriptedHost h;
        ASSERT_TRUE(h.suite().setPlayback(fullDescriptor(), plugInDialogDontDisplay));
        h.suite().setCloseError(c.close);
        int16 result = 0;
        EXPECT_EQ(h.readDirectly(0, &result), c.close);
        EXPECT_EQ(result, c.result) << c.close;
        EXPECT_EQ(h.block().octaves, 3) << "the values stand whatever the close gives";
    }
}

TEST(Scripting, NoTokenMeansNothingReadNothingReleased) {
    ScriptedHost h;
    ASSERT_TRUE(h.suite().setPlayback(fullDescriptor(), plugInDialogDontDisplay));
    Handle playback = h.parameters().descriptor;
    h.suite().setFailOpenRead(true);
    // A trap: without a token there is nothing to close, so if the reader closed anyway this error
    // would appear in the return value and the result.
    h.suite().setCloseError(-36);
    int16 result = 0;
    EXPECT_EQ(h.readDirectly(0, &result), noErr);
    EXPECT_EQ(result, noErr);
    EXPECT_TRUE(sameBlock(h.block(), defaults()));
    EXPECT_EQ(h.parameters().descriptor, playback);
    EXPECT_TRUE(standin::isHostHandle(playback));
}

// ---- The descriptor and the key array ----

TEST(Scripting, TheHandedInDescriptorIsReleasedAndCleared) {
    ScriptedHost h;
    ASSERT_TRUE(h.suite().setPlayback(fullDescriptor(), plugInDialogDontDisplay));
    // The reader clears the field, so the handle must be kept here to ask later whether it still
    // exists.
    Handle playback = h.parameters().descriptor;
    EXPECT_EQ(h.host.call(filterSelectorPrepare), noErr);
    // The descriptor is read and released during start. The test stops here because finish stores
    // a newly recorded descriptor in the same field, which would hide that it had been cleared.
    EXPECT_EQ(h.host.call(filterSelectorStart), noErr);
    EXPECT_EQ(h.parameters().descriptor, nullptr);
    EXPECT_FALSE(standin::isHostHandle(playback));
    EXPECT_EQ(h.suite().openReadTokens(), 0);
}

// Without a usable handle suite the plug-in can't release a host's handle: it must not free
// it as one of its own PseudoHandles.
TEST(Scripting, WithoutAHandleSuiteTheDescriptorStaysTheHosts) {
    for (HandleSuiteKind kind : {HandleSuiteKind::none, HandleSuiteKind::version2, HandleSuiteKind::noSetSize}) {
        ScriptedHost h(kind);
        ASSERT_TRUE(h.suite().setPlayback(fullDescriptor(), plugInDialogDontDisplay));
        Handle playback = h.parameters().descriptor;
        EXPECT_EQ(h.host.run(false), noErr);
        EXPECT_TRUE(standin::isHostHandle(playback)) << (int)kind;
        // Only the release is given up: the values are still read, and a new descriptor is still
        // recorded at finish.
        EXPECT_EQ(h.block().octaves, 3);
        EXPECT_TRUE(h.suite().hasRecorded());
    }
}

TEST(Scripting, TheKeyArrayIsFreshForEveryRead) {
    ScriptedHost h;
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(h.suite().setPlayback(descriptorOf({integerItem(keyOctaves, 7)}), plugInDialogDontDisplay));
        ASSERT_EQ(h.host.run(false), noErr);
    }
    ASSERT_EQ(h.suite().keyArraysAtClose().size(), 2u);
    // At close the slot of a key that was found holds 0, and the others still hold their codes, in
    // table order. Here only the octaves were supplied, so the fourth slot is 0 in both runs.
    const std::vector<DescriptorKeyID> expected = {keyScale,   keyLacunarity, keyGain,   0,
                                                   keyXOffset, keyYOffset,    keyZOffset};
    for (const auto& keys : h.suite().keyArraysAtClose()) EXPECT_EQ(keys, expected);
}

// The first character is in the highest byte: 'O', 'c', 't', 'v' is 4F 63 74 76. The scale's key
// ends in a space, 0x20. These codes are stored in recorded descriptors, so changing one would
// make existing recordings lose that value on playback.
TEST(Scripting, TheKeyValuesAreTheFourCharacterCodes) {
    EXPECT_EQ(keyScale, 0x53636C20u);
    EXPECT_EQ(keyLacunarity, 0x4C636E79u);
    EXPECT_EQ(keyGain, 0x4761696Eu);
    EXPECT_EQ(keyOctaves, 0x4F637476u);
    EXPECT_EQ(keyXOffset, 0x78706F73u);
    EXPECT_EQ(keyYOffset, 0x79706F73u);
    EXPECT_EQ(keyZOffset, 0x7A706F73u);
}

// ---- Writing ----

TEST(Scripting, RecordsTheSevenValuesInTableOrder) {
    ScriptedHost h;
    EXPECT_EQ(h.host.run(false), noErr);
    ASSERT_TRUE(h.suite().hasRecorded());
    // Nothing is played back, so these are the defaults. The comparison covers item types and
    // order as well as values.
    Descriptor expected = descriptorOf({floatItem(keyScale, 2.5), floatItem(keyLacunarity, 2.5),
                                        floatItem(keyGain, 0.5), integerItem(keyOctaves, 5), integerItem(keyXOffset, 0),
                                        integerItem(keyYOffset, 0), integerItem(keyZOffset, 0)});
    EXPECT_EQ(h.suite().recorded(), expected);
    EXPECT_EQ(h.suite().recordInfo(), plugInDialogOptional);
    EXPECT_EQ(h.suite().openWriteTokens(), 0);
}

TEST(Scripting, RecordsWidenedFloatsAndSignExtendedIntegers) {
    ScriptedHost h;
    ASSERT_TRUE(h.suite().setPlayback(
        descriptorOf({floatItem(keyScale, 0.1), integerItem(keyOctaves, 40000), integerItem(keyXOffset, -1000)}),
        plugInDialogDontDisplay));
    EXPECT_EQ(h.host.run(false), noErr);
    const Descriptor& r = h.suite().recorded();
    ASSERT_EQ(r.items.size(), 7u);
    // 0.1 was narrowed to a float on reading, and the writer records that float widened, which is
    // not the double 0.1. Widening is exact, so playing the recording gives back the same float.
    EXPECT_EQ(r.items[0].number, (double)0.1f);
    // The recorded number is the stored 16-bit value with its sign, 40000 - 65536 = -25536, not
    // the 40000 that was played.
    EXPECT_EQ(r.items[3].integer, -25536);
    EXPECT_EQ(r.items[4].integer, -1000);
}

TEST(Scripting, AStaleDescriptorIsReleasedBeforeTheNewOneIsStored) {
    ScriptedHost h;
    ASSERT_TRUE(h.suite().setPlayback(fullDescriptor(), plugInDialogDontDisplay));
    Handle stale = h.parameters().descriptor;
    h.suite().setFailOpenRead(true);  // the reader leaves it in place
    // Finish is held back so the next check can show the old handle survives until then. That
    // makes finish the step that releases it.
    for (int16 selector : {filterSelectorPrepare, filterSelectorStart, filterSelectorContinue})
        ASSERT_EQ(h.host.call(selector), noErr);
    ASSERT_EQ(h.parameters().descriptor, stale);
    EXPECT_EQ(h.host.call(filterSelectorFinish), noErr);
    EXPECT_FALSE(standin::isHostHandle(stale));
    Descriptor handedBack;
    // The field must now hold a different, readable descriptor; a cleared field or the freed
    // handle would not do.
    ASSERT_TRUE(standin::readDescriptorHandle(h.parameters().descriptor, &handedBack));
    EXPECT_EQ(handedBack.items.size(), 7u);
    EXPECT_EQ(h.suite().recordInfo(), plugInDialogOptional);
}

TEST(Scripting, NullWriteProceduresAreNotCalled) {
    struct Case {
        const char* what;
        std::function<void(WriteDescriptorProcs&)> breakIt;
        // Three of the seven values are floats and four are integers. Without putFloatProc the
        // four integers are still recorded, and without putIntegerProc the three floats.
        size_t items;  // items recorded
        bool recorded;
    } cases[] = {
        {"putFloatProc", [](WriteDescriptorProcs& p) { p.putFloatProc = nullptr; }, 4, true},
        {"putIntegerProc", [](WriteDescriptorProcs& p) { p.putIntegerProc = nullptr; }, 3, true},
        {"openWriteDescriptorProc", [](WriteDescriptorProcs& p) { p.openWriteDescriptorProc = nullptr; }, 0, false},
        {"closeWriteDescriptorProc", [](WriteDescriptorProcs& p) { p.closeWriteDescriptorProc = nullptr; }, 0, false},
    };
    for (const Case& c : cases) {
        ScriptedHost h;
        c.breakIt(h.suite().writeProcs());
        EXPECT_EQ(h.host.run(false), noErr) << c.what;
        EXPECT_EQ(h.suite().hasRecorded(), c.recorded) << c.what;
        if (c.recorded) {
            EXPECT_EQ(h.suite().recorded().items.size(), c.items) << c.what;
        }
        // This matters most for the missing close procedure: the writer has to notice it before
        // opening, because a token once opened could no longer be closed.
        EXPECT_EQ(h.suite().openWriteTokens(), 0) << c.what << ": a token was left open";
    }
}

TEST(Scripting, FinishNeverChangesTheResult) {
    ScriptedHost h;
    ASSERT_EQ(h.host.run(false), noErr);
    // The replacement fails and hands back no descriptor. By finish the image is already rendered,
    // so a failed recording must not turn the run into an error.
    h.suite().writeProcs().closeWriteDescriptorProc = [](PIWriteDescriptor, PIDescriptorHandle*) -> OSErr {
        return -36;
    };
    EXPECT_EQ(h.host.call(filterSelectorFinish), noErr);
}

// ---- Record, then play ----

TEST(Scripting, PlayingARecordedRunGivesTheSameBlockAndPixels) {
    ScriptedHost recorder;
    // block() needs the parameter block that prepare creates, so this call comes before the
    // assignment.
    recorder.host.call(filterSelectorPrepare);
    recorder.block() = NoiseParameters{3.75f, 1.9f, 0.61f, 4, -37, 250, 12};
    // The foreground colour is not among the seven recorded values. Both hosts must be given the
    // same one or the pixels could differ although the parameters match.
    recorder.host.config().foreground = PSRGBColor{65535, 0, 0};
    ASSERT_EQ(recorder.host.run(false), noErr);
    ASSERT_TRUE(recorder.suite().hasRecorded());

    ScriptedHost player;
    player.host.config().foreground = PSRGBColor{65535, 0, 0};
    ASSERT_TRUE(player.suite().setPlayback(recorder.suite().recorded(), plugInDialogDontDisplay));
    // With the parameters selector the plug-in asks for its dialog, and the played
    // plugInDialogDontDisplay has to take that back; otherwise the run would end cancelled.
    ASSERT_EQ(player.host.run(true), noErr);
    EXPECT_TRUE(sameBlock(player.block(), recorder.block())) << describe(player.block());
    EXPECT_EQ(player.host.image().pixels, recorder.host.image().pixels);
    // Recording the played run again gives an identical descriptor, so repeated record and play
    // cycles don't let the values drift.
    EXPECT_EQ(player.suite().recorded(), recorder.suite().recorded());
}

}  // namespace
