// The real module's scripting under Wine: recording, playback with values outside the
// parameters' ranges, the key array, and suites the module must not use.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "state/Parameters.h"
#include "scripting/Scripting.h"
#include "standin/DescriptorSuite.h"
#include "standin/Host.h"
#include "tests/wine/RealModule.h"

namespace {

using standin::Descriptor;
using standin::DescriptorItem;
using standin::DescriptorSuiteVariant;

// A host with scripting switched on before any call reaches the module, so the tests can set up
// playback first and inspect the recording afterwards.
struct ScriptedHost {
    ScriptedHost() : host(wisptest::realEntry(), standin::blankImage(12, 6, 3, false, 1), standin::HostConfig()) {
        host.enableScripting();
    }
    standin::DescriptorSuite& suite() { return *host.scripting(); }
    // Valid only after a run, when the module has put its block into `parameters`.
    const NoiseParameters& block() { return *reinterpret_cast<NoiseParameters*>(*host.record()->parameters); }
    standin::Host host;
};

Descriptor descriptorOf(std::initializer_list<DescriptorItem> items) {
    Descriptor d;
    d.items = items;
    return d;
}

TEST(ModuleScripting, RecordsTheSevenKeysInOrder) {
    ScriptedHost h;
    ASSERT_EQ(h.host.run(true), noErr);
    ASSERT_TRUE(h.suite().hasRecorded());
    Descriptor expected = descriptorOf(
        {DescriptorItem::floatItem(keyScale, 2.5), DescriptorItem::floatItem(keyLacunarity, 2.5),
         DescriptorItem::floatItem(keyGain, 0.5), DescriptorItem::integerItem(keyOctaves, 5),
         DescriptorItem::integerItem(keyXOffset, 0), DescriptorItem::integerItem(keyYOffset, 0),
         DescriptorItem::integerItem(keyZOffset, 0)});
    // 2.5 and 0.5 are exact in a float, so the recorded doubles can be compared for equality.
    EXPECT_EQ(h.suite().recorded(), expected);
    EXPECT_EQ(h.suite().recordInfo(), plugInDialogOptional);
}

TEST(ModuleScripting, PlaysBackWithoutRangeChecksAndRecordsWhatItPlayed) {
    ScriptedHost h;
    // The keys come out of the module's own order, with one it does not know and a second keyScale
    // of integer type. Lacunarity, gain and the z offset are left out, so they keep their
    // defaults.
    ASSERT_TRUE(h.suite().setPlayback(
        descriptorOf({DescriptorItem::integerItem(keyOctaves, 70000), DescriptorItem::integerItem(keyXOffset, -1000),
                      DescriptorItem::integerItem(keyYOffset, 40000), DescriptorItem::floatItem(keyScale, 0.1),
                      DescriptorItem::integerItem(PI_FOURCC('h', 'o', 's', 't'), 1),
                      DescriptorItem::integerItem(keyScale, 3)}),  // another type: the float stays
        plugInDialogDontDisplay));
    // Fetched before the run, because the module releases the descriptor while playing it.
    Handle playback = h.host.record()->descriptorParameters->descriptor;
    ASSERT_EQ(h.host.run(true), noErr);
    EXPECT_FALSE(standin::isHostHandle(playback)) << "the played descriptor is released";
    // Only the low 16 bits are kept, read as signed: 70000 - 65536 = 4464, and for y below 40000 -
    // 65536 = -25536.
    EXPECT_EQ(h.block().octaves, 4464);
    EXPECT_EQ(h.block().x, -1000);
    EXPECT_EQ(h.block().y, -25536);
    EXPECT_EQ(h.block().scale, 0.1f);
    EXPECT_EQ(h.block().gain, 0.5f);
    const Descriptor& r = h.suite().recorded();
    ASSERT_EQ(r.items.size(), 7u);
    // The recording is made from the stored float, so it holds 0.1f widened to double, which is
    // not equal to the 0.1 that was played.
    EXPECT_EQ(r.items[0].number, (double)0.1f);
    EXPECT_EQ(r.items[3].integer, 4464);
    EXPECT_EQ(r.items[5].integer, -25536);
    ASSERT_EQ(h.suite().keyArraysAtClose().size(), 1u);
    // One place for each of the seven keys, in recording order. A key that was played is set to 0,
    // so the three that remain are those the descriptor did not supply.
    const std::vector<DescriptorKeyID> left = {0, keyLacunarity, keyGain, 0, 0, 0, keyZOffset};
    EXPECT_EQ(h.suite().keyArraysAtClose()[0], left);
}

TEST(ModuleScripting, IgnoresUnusableSuites) {
    for (DescriptorSuiteVariant variant :
         {DescriptorSuiteVariant::noParameters, DescriptorSuiteVariant::parametersVersion1,
          DescriptorSuiteVariant::readProcs17, DescriptorSuiteVariant::nullReadProc,
          DescriptorSuiteVariant::writeProcs15}) {
        // A fresh host for each variant, so no block or recording carries over from the one
        // before.
        ScriptedHost h;
        h.suite().setVariant(variant);
        ASSERT_TRUE(
            h.suite().setPlayback(descriptorOf({DescriptorItem::integerItem(keyOctaves, 9)}), plugInDialogDontDisplay));
        // An unusable suite is no error: the run succeeds, octaves stays at its default 5 instead
        // of the offered 9, and nothing is recorded.
        ASSERT_EQ(h.host.run(false), noErr) << (int)variant;
        EXPECT_EQ(h.block().octaves, 5) << (int)variant;
        EXPECT_FALSE(h.suite().hasRecorded()) << (int)variant;
    }
}

}  // namespace
