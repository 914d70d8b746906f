// The stand-in host's descriptor suite on its own, called as a plug-in calls it.
#include <gtest/gtest.h>
#include <string.h>

#include "standin/DescriptorSuite.h"
#include "standin/Host.h"

namespace {

using standin::Descriptor;
using standin::DescriptorItem;
using standin::DescriptorSuite;

// These codes serve as keys and also as class, enumeration and value codes below, since all of
// those are four-character codes.
const DescriptorKeyID kA = PI_FOURCC('k', 'e', 'y', 'A');
const DescriptorKeyID kB = PI_FOURCC('k', 'e', 'y', 'B');
const DescriptorKeyID kC = PI_FOURCC('k', 'e', 'y', 'C');

struct Suite {
    DescriptorSuite suite;
    // Both accessors go through the parameter block on each call, the same path a plug-in takes to
    // the callbacks.
    ReadDescriptorProcs& read() { return *suite.parameters()->readDescriptorProcs; }
    WriteDescriptorProcs& write() { return *suite.parameters()->writeDescriptorProcs; }

    // Writes through the write procedures and gives the handle that close makes.
    template <typename Puts>
    Handle written(Puts puts) {
        PIWriteDescriptor token = write().openWriteDescriptorProc();
        // An EXPECT, because ASSERT macros return without a value and this function must return a
        // handle.
        EXPECT_NE(token, nullptr);
        puts(token);
        // Starts as null, so a close that delivers nothing hands null to the caller, which can
        // then assert on it. A delivered handle is the caller's to dispose of.
        PIDescriptorHandle handle = nullptr;
        EXPECT_EQ(write().closeWriteDescriptorProc(token, &handle), noErr);
        return handle;
    }
};

TEST(DescriptorSuite, EveryValueTypeGoesThroughPutAndGet) {
    Suite s;
    Handle text = standin::newHostHandle(3);
    // Three bytes without a terminating NUL: the length of a text is the size of its handle, which
    // is why the read side below builds its string from hostHandleSize.
    memcpy(*text, "abc", 3);
    Handle inner = s.written([&](PIWriteDescriptor t) { s.write().putIntegerProc(t, kA, 42); });
    // A Pascal string: the length byte 2, then two characters and no NUL.
    const unsigned char pascal[] = {2, 'h', 'i'};
    // Both values are exact in binary, so the comparisons after the round trip can ask for
    // equality. The put procedures take them by address.
    const real64 half = 0.5, quarter = 0.25;
    // The order of these nine puts is the order in which the reads below expect the items.
    Handle outer = s.written([&](PIWriteDescriptor t) {
        EXPECT_EQ(s.write().putFloatProc(t, PI_FOURCC('f', 'l', 'o', 't'), &half), noErr);
        EXPECT_EQ(s.write().putUnitFloatProc(t, PI_FOURCC('u', 'n', 'i', 't'), PI_FOURCC('#', 'P', 'x', 'l'), &quarter),
                  noErr);
        EXPECT_EQ(s.write().putBooleanProc(t, PI_FOURCC('b', 'o', 'o', 'l'), 1), noErr);
        EXPECT_EQ(s.write().putTextProc(t, PI_FOURCC('t', 'e', 'x', 't'), text), noErr);
        EXPECT_EQ(s.write().putEnumeratedProc(t, PI_FOURCC('e', 'n', 'u', 'm'), kB, kC), noErr);
        EXPECT_EQ(s.write().putClassProc(t, PI_FOURCC('c', 'l', 's', 's'), kC), noErr);
        EXPECT_EQ(s.write().putObjectProc(t, PI_FOURCC('o', 'b', 'j', 'c'), kB, inner), noErr);
        EXPECT_EQ(s.write().putStringProc(t, PI_FOURCC('s', 't', 'r', 'g'), pascal), noErr);
        EXPECT_EQ(s.write().putIntegerProc(t, PI_FOURCC('p', 'i', 'n', 'i'), 500), noErr);
    });
    ASSERT_NE(outer, nullptr);

    // A zero-terminated list that names one of the nine keys. The reads still expect all nine
    // items, so the list does not filter what getKeyProc delivers.
    DescriptorKeyID keys[] = {PI_FOURCC('t', 'e', 'x', 't'), 0};
    PIReadDescriptor token = s.read().openReadDescriptorProc(outer, keys);
    ASSERT_NE(token, nullptr);
    DescriptorKeyID key;
    DescriptorTypeID type;
    int32 flags;
    // getKeyProc moves to the next item and the get that follows reads that item's value, so each
    // get needs its own call of next. A failed ASSERT in here leaves the lambda but not the test.
    auto next = [&](DescriptorTypeID expectedType) {
        ASSERT_TRUE(s.read().getKeyProc(token, &key, &type, &flags));
        EXPECT_EQ(type, expectedType);
    };
    real64 number;
    next(typeFloat);
    EXPECT_EQ(s.read().getFloatProc(token, &number), noErr);
    EXPECT_EQ(number, 0.5);
    DescriptorUnitID unit;
    next(standin::typeUnitFloat);
    EXPECT_EQ(s.read().getUnitFloatProc(token, &unit, &number), noErr);
    EXPECT_EQ(unit, PI_FOURCC('#', 'P', 'x', 'l'));
    EXPECT_EQ(number, 0.25);
    Boolean flag = 0;
    next(standin::typeBoolean);
    EXPECT_EQ(s.read().getBooleanProc(token, &flag), noErr);
    EXPECT_EQ(flag, 1);
    Handle gotText = nullptr;
    next(standin::typeText);
    // Checked before getTextProc runs: delivering the key is enough to cross it out, whether or
    // not its value is fetched.
    EXPECT_EQ(keys[0], 0u) << "the delivered key is overwritten in the caller's array";
    EXPECT_EQ(s.read().getTextProc(token, &gotText), noErr);
    // Has to hold before the handle is dereferenced. The text arrives in a handle of its own,
    // which the test disposes of.
    ASSERT_TRUE(standin::isHostHandle(gotText));
    EXPECT_EQ(std::string(*gotText, standin::hostHandleSize(gotText)), "abc");
    standin::disposeHostHandle(gotText);
    DescriptorEnumID enumValue;
    next(standin::typeEnumerated);
    EXPECT_EQ(flags, standin::actionEnumeratedParameter);
    EXPECT_EQ(s.read().getEnumeratedProc(token, &enumValue), noErr);
    EXPECT_EQ(enumValue, kC);
    DescriptorTypeID classId;
    next(standin::typeClass);
    EXPECT_EQ(s.read().getClassProc(token, &classId), noErr);
    EXPECT_EQ(classId, kC);
    PIDescriptorHandle object = nullptr;
    next(standin::typeObject);
    EXPECT_EQ(flags, standin::actionObjectParameter);
    // classId still holds kC from the class item, so a get that left it alone would fail the check
    // for kB.
    EXPECT_EQ(s.read().getObjectProc(token, &classId, &object), noErr);
    EXPECT_EQ(classId, kB);
    Descriptor nested;
    ASSERT_TRUE(standin::readDescriptorHandle(object, &nested));
    ASSERT_EQ(nested.items.size(), 1u);
    EXPECT_EQ(nested.items[0], DescriptorItem::integerItem(kA, 42));
    standin::disposeHostHandle(object);
    Str255 string;
    // What putStringProc wrote comes back as typeText, the same type as the handle text. string[0]
    // is the length, 2 here, and the characters start at index 1.
    next(standin::typeText);
    EXPECT_EQ(s.read().getStringProc(token, &string), noErr);
    EXPECT_EQ(std::string((const char*)string + 1, string[0]), "hi");
    int32 pinned;
    next(typeInteger);
    // 500 lies outside 0..100, so the nearest bound, 100, is stored even though the return code is
    // not noErr.
    EXPECT_EQ(s.read().getPinnedIntegerProc(token, 0, 100, &pinned), standin::coercedParamErr);
    EXPECT_EQ(pinned, 100);
    EXPECT_FALSE(s.read().getKeyProc(token, &key, &type, &flags));
    // The coercion just reported does not count as a failed get, so close still returns noErr.
    EXPECT_EQ(s.read().closeReadDescriptorProc(token), noErr);
    standin::disposeHostHandle(text);
    standin::disposeHostHandle(inner);
    standin::disposeHostHandle(outer);
}

TEST(DescriptorSuite, CloseReportsMissingKeysAndTheFirstGetError) {
    Suite s;
    Descriptor d;
    d.items = {DescriptorItem::integerItem(kA, 1), DescriptorItem::floatItem(kB, 2.0)};
    ASSERT_TRUE(s.suite.setPlayback(d, plugInDialogDontDisplay));
    Handle handle = s.suite.parameters()->descriptor;
    struct Case {
        bool wrongGet;
        bool askForC;
        OSErr close;
    } cases[] = {
        {false, false, noErr}, {false, true, errMissingParameter}, {true, true, standin::kDescriptorTypeMismatch}};
    for (const Case& c : cases) {
        // Without kC the list is kA, kB, 0, 0 and ends at the first zero; with it, kC is a key the
        // descriptor does not hold.
        DescriptorKeyID keys[] = {kA, kB, c.askForC ? kC : 0, 0};
        PIReadDescriptor token = s.read().openReadDescriptorProc(handle, keys);
        ASSERT_NE(token, nullptr);
        DescriptorKeyID key;
        DescriptorTypeID type;
        int32 flags;
        while (s.read().getKeyProc(token, &key, &type, &flags)) {
            // The -7 in both variables is a marker that neither stored value (1 and 2.0) equals,
            // so any write by a failing get shows.
            int32 i = -7;
            real64 f = -7;
            // Normally kA is read as an integer and kB as a float. With wrongGet the comparison
            // flips and each key gets the other procedure.
            bool asInteger = (key == kA) != c.wrongGet;
            OSErr e = asInteger ? s.read().getIntegerProc(token, &i) : s.read().getFloatProc(token, &f);
            EXPECT_EQ(e, c.wrongGet ? standin::kDescriptorTypeMismatch : noErr);
            if (c.wrongGet) {
                EXPECT_TRUE(i == -7 && f == -7) << "a failing get writes nothing";
            }
        }
        // In the third case a key is missing and both gets failed; the get error takes precedence
        // over errMissingParameter.
        EXPECT_EQ(s.read().closeReadDescriptorProc(token), c.close);
        // Both keys are crossed out even in the case where their gets failed.
        EXPECT_EQ(keys[0], 0u);
        EXPECT_EQ(keys[1], 0u);
    }
    EXPECT_EQ(s.suite.openReadTokens(), 0);
}

TEST(DescriptorSuite, RefusesHandlesAndTokensItDidNotMake) {
    Suite s;
    DescriptorKeyID keys[] = {kA, 0};
    EXPECT_EQ(s.read().openReadDescriptorProc(nullptr, keys), nullptr);
    // A genuine host handle whose content is no descriptor, so the refusal has to come from
    // parsing the bytes.
    Handle garbage = standin::newHostHandle(12);
    memcpy(*garbage, "not a descr.", 12);
    EXPECT_EQ(s.read().openReadDescriptorProc(garbage, keys), nullptr);
    // Readable memory at an address the suite never handed out, used below as a handle and as both
    // kinds of token.
    char fake[64] = {};
    Handle foreign = reinterpret_cast<Handle>(fake);
    EXPECT_EQ(s.read().openReadDescriptorProc(foreign, keys), nullptr);
    PIReadDescriptor bogus = reinterpret_cast<PIReadDescriptor>(fake);
    DescriptorKeyID key;
    EXPECT_FALSE(s.read().getKeyProc(bogus, &key, nullptr, nullptr));
    EXPECT_NE(s.read().closeReadDescriptorProc(bogus), noErr);
    // This token is valid, so the next two refusals are due to the handles passed as values; the
    // third put has a good value and a bad token.
    PIWriteDescriptor token = s.write().openWriteDescriptorProc();
    EXPECT_EQ(s.write().putTextProc(token, kA, foreign), paramErr) << "a handle of unknown size";
    EXPECT_EQ(s.write().putObjectProc(token, kA, kB, garbage), paramErr);
    EXPECT_EQ(s.write().putIntegerProc(reinterpret_cast<PIWriteDescriptor>(fake), kA, 1), paramErr);
    PIDescriptorHandle out = nullptr;
    // Refused puts do not make close fail. They leave no item behind either, so the result is a
    // valid, empty descriptor.
    EXPECT_EQ(s.write().closeWriteDescriptorProc(token, &out), noErr);
    Descriptor empty;
    ASSERT_TRUE(standin::readDescriptorHandle(out, &empty));
    EXPECT_TRUE(empty.items.empty());
    standin::disposeHostHandle(garbage);
}

TEST(DescriptorSuite, ReleaseAllFreesWhatThePlugInLeft) {
    {
        Suite s;
        ASSERT_TRUE(s.suite.setPlayback(Descriptor(), plugInDialogDontDisplay));
        Handle playback = s.suite.parameters()->descriptor;
        // The token is dropped without a close, as is the read token below, so releaseAll finds
        // one of each still open.
        s.write().openWriteDescriptorProc();
        DescriptorKeyID keys[] = {0};
        s.read().openReadDescriptorProc(playback, keys);
        EXPECT_EQ(s.suite.openReadTokens(), 1);
        s.suite.releaseAll();
        // The playback handle belongs to the suite and goes with the tokens; the parameter block's
        // pointer to it must be cleared too, or it would dangle.
        EXPECT_FALSE(standin::isHostHandle(playback));
        EXPECT_EQ(s.suite.parameters()->descriptor, nullptr);
        EXPECT_EQ(s.suite.openReadTokens(), 0);
        EXPECT_EQ(s.suite.openWriteTokens(), 0);
    }
}

}  // namespace
