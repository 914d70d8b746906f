// The text form of recorded descriptors: exact round trips and hostile files.
#include <gtest/gtest.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <limits>
#include <string>

#include "scripting/Scripting.h"
#include "standin/DescriptorFile.h"
#include "standin/DescriptorSuite.h"

namespace {

using standin::Descriptor;
using standin::DescriptorItem;

std::string tempPath(const char* name) {
    return std::string(WISP_BINARY_DIR) + "/descriptor_file_test_" + std::to_string(getpid()) + "_" + name;
}

void writeFile(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::string readFile(const std::string& path) {
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

Descriptor recordedDefaults() {
    Descriptor d;
    d.items = {DescriptorItem::floatItem(keyScale, 2.5),   DescriptorItem::floatItem(keyLacunarity, 2.5),
               DescriptorItem::floatItem(keyGain, 0.5),    DescriptorItem::integerItem(keyOctaves, 5),
               DescriptorItem::integerItem(keyXOffset, 0), DescriptorItem::integerItem(keyYOffset, 0),
               DescriptorItem::integerItem(keyZOffset, 0)};
    return d;
}

TEST(DescriptorFile, WritesOneKeyALine) {
    std::string text, error;
    Descriptor d = recordedDefaults();
    d.items[1] = DescriptorItem::floatItem(keyLacunarity, (double)0.1f);
    d.items[4] = DescriptorItem::integerItem(keyXOffset, -1000);
    ASSERT_TRUE(standin::formatDescriptorText(d, &text, &error)) << error;
    EXPECT_EQ(text,
              "# WispMarbleCloud scripting descriptor\n"
              "\"Scl \" doub 2.5\n"
              "\"Lcny\" doub 0.10000000149011612\n"
              "\"Gain\" doub 0.5\n"
              "\"Octv\" long 5\n"
              "\"xpos\" long -1000\n"
              "\"ypos\" long 0\n"
              "\"zpos\" long 0\n");
}

TEST(DescriptorFile, RoundTripsEveryValueExactly) {
    const double doubles[] = {0.1,
                              1.0 / 3.0,
                              -0.0,
                              (double)0.1f,
                              (double)3.4028234663852886e38f,
                              std::numeric_limits<double>::max(),
                              -std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::denorm_min(),
                              1e-300,
                              123456789012345678.0,
                              2.5};
    Descriptor d;
    int n = 0;
    auto nextKey = [&n](char kind) {
        ++n;
        return PI_FOURCC(kind, ' ', 'a' + n / 26, 'a' + n % 26);
    };
    for (double v : doubles) d.items.push_back(DescriptorItem::floatItem(nextKey('d'), v));
    for (int32 v : {std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max(), 0, -1, 70000})
        d.items.push_back(DescriptorItem::integerItem(nextKey('l'), v));
    d.items.push_back(DescriptorItem::booleanItem(PI_FOURCC('b', 'o', 'o', 't'), true));
    d.items.push_back(DescriptorItem::booleanItem(PI_FOURCC('b', 'o', 'o', 'f'), false));
    d.items.push_back(DescriptorItem::integerItem(PI_FOURCC(' ', '~', '!', '#'), 1));

    std::string path = tempPath("roundtrip.txt"), error;
    ASSERT_TRUE(standin::saveDescriptorFile(path, d, &error)) << error;
    Descriptor back;
    ASSERT_TRUE(standin::loadDescriptorFile(path, &back, &error)) << error;
    EXPECT_EQ(back, d) << readFile(path);
    remove(path.c_str());
}

TEST(DescriptorFile, AcceptsCommentsBlanksTabsAndCrLf) {
    const std::string text =
        "# recorded by hand\r\n"
        "\r\n"
        "   \"Octv\"\tlong\t7  \r\n"
        "\t# another comment\n"
        "\"abcd\" doub -1.5e-3\n"
        "\"Scl \"   doub 4";  // no newline at the end
    Descriptor d, expected;
    std::string error;
    ASSERT_TRUE(standin::parseDescriptorText(text, &d, &error)) << error;
    expected.items = {DescriptorItem::integerItem(keyOctaves, 7),
                      DescriptorItem::floatItem(PI_FOURCC('a', 'b', 'c', 'd'), -1.5e-3),
                      DescriptorItem::floatItem(keyScale, 4.0)};
    EXPECT_EQ(d, expected);
    ASSERT_TRUE(standin::parseDescriptorText("", &d, &error)) << error;
    EXPECT_TRUE(d.items.empty());
}

TEST(DescriptorFile, RefusesMalformedFilesWithTheLine) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"\"Scl\" doub 2.5\n", "line 1: the key \"Scl\" has 3 characters, not 4"},
        {"\"Scale\" doub 2.5\n", "has 5 characters"},
        {"\"\" long 1\n", "has 0 characters"},
        {"Scl  doub 2.5\n", "line 1: expected a key in double quotes"},
        {"\"Scl  doub 2.5\n", "closing double quote is missing"},
        {"\"Sc\tl\" long 1\n", "outside printable ASCII"},
        {"\"Octv\"long 5\n", "expected a blank behind the key"},
        {"\"Octv\" int 5\n", "unknown type \"int\""},
        {"\"Octv\" DOUB 5\n", "unknown type"},
        {"\"Octv\" long\n", "expected a type and a value"},
        {"\"Octv\"\n", "expected a type and a value"},
        {"\"Octv\" long 5 6\n", "unexpected text \"6\" behind the value"},
        {"\"Octv\" long 5 # note\n", "unexpected text"},
        {"\"Octv\" long 2147483648\n", "outside the 32-bit integer range"},
        {"\"Octv\" long -2147483649\n", "outside the 32-bit integer range"},
        {"\"Octv\" long 70000000000000000000000\n", "outside the 32-bit integer range"},
        {"\"Octv\" long 5.5\n", "is not a decimal integer"},
        {"\"Octv\" long +5\n", "is not a decimal integer"},
        {"\"Octv\" long -\n", "is not a decimal integer"},
        {"\"Octv\" long 0x10\n", "is not a decimal integer"},
        {"\"Scl \" doub nan\n", "is not a decimal number"},
        {"\"Scl \" doub inf\n", "is not a decimal number"},
        {"\"Scl \" doub -infinity\n", "is not a decimal number"},
        {"\"Scl \" doub 0x1p3\n", "is not a decimal number"},
        {"\"Scl \" doub 1e400\n", "outside the range of a double"},
        {"\"Scl \" doub -1e400\n", "outside the range of a double"},
        {"\"Scl \" doub 1e-400\n", "outside the range of a double"},
        {"\"Scl \" doub 1e\n", "is not a decimal number"},
        {"\"Scl \" doub .\n", "is not a decimal number"},
        {"\"Scl \" doub 1.2.3\n", "is not a decimal number"},
        {"\"Scl \" doub --1\n", "is not a decimal number"},
        {"\"Scl \" doub 2,5\n", "is not a decimal number"},
        {"\"Gain\" bool yes\n", "neither true nor false"},
        {"\"Octv\" long 5\n\"Gain\" doub 1\n\"Octv\" long 6\n", "line 3: the key \"Octv\" appeared already on line 1"},
        {"hello world\n", "expected a key in double quotes, found \"hello world\""},
        {std::string("\"Octv\" long 5\n\0\n", 16), "line 2: unexpected byte \"\\x00\""},
        {"\"Octv\" long 5\xC3\xA9\n", "unexpected byte \"\\xC3\""},
        {"\x89PNG\r\n\x1a\n", "line 1: unexpected byte \"\\x89\""},
        {"\"Octv\" long 5\r\r\n", "unexpected byte \"\\x0D\""},
        {std::string(standin::kMaxDescriptorFileBytes + 1, '#'), "larger than 65536 bytes"},
    };
    for (const Case& c : cases) {
        Descriptor d;
        d.items.push_back(DescriptorItem::integerItem(1, 1));
        const Descriptor before = d;
        std::string error;
        EXPECT_FALSE(standin::parseDescriptorText(c.text, &d, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << "for " << c.text.substr(0, 60) << " got: " << error;
        EXPECT_EQ(d, before) << "a refused file leaves the descriptor alone";
    }
}

TEST(DescriptorFile, FileErrorsNameThePath) {
    Descriptor d;
    std::string error;
    std::string missing = tempPath("missing.txt");
    EXPECT_FALSE(standin::loadDescriptorFile(missing, &d, &error));
    EXPECT_EQ(error, missing + ": can't be opened: " + strerror(ENOENT));

    std::string huge = tempPath("huge.txt");
    writeFile(huge, std::string(3 * standin::kMaxDescriptorFileBytes, '#'));
    EXPECT_FALSE(standin::loadDescriptorFile(huge, &d, &error));
    EXPECT_EQ(error, huge + ": larger than 65536 bytes");
    remove(huge.c_str());

    EXPECT_FALSE(standin::loadDescriptorFile(WISP_BINARY_DIR, &d, &error));
    EXPECT_EQ(error, std::string(WISP_BINARY_DIR) + ": can't be read");

    std::string bad = tempPath("bad.txt");
    writeFile(bad, "\"Octv\" long 5\n\"Octv\" long x\n");
    EXPECT_FALSE(standin::loadDescriptorFile(bad, &d, &error));
    EXPECT_EQ(error, bad + ": line 2: the value \"x\" is not a decimal integer");
    remove(bad.c_str());

    EXPECT_FALSE(
        standin::saveDescriptorFile(std::string(WISP_BINARY_DIR) + "/no/such/dir/x.txt", recordedDefaults(), &error));
    EXPECT_NE(error.find("can't be created"), std::string::npos) << error;
}

TEST(DescriptorFile, RefusesToWriteWhatItCannotReadBack) {
    struct Case {
        DescriptorItem item;
        const char* message;
    } cases[] = {
        {DescriptorItem::textItem(PI_FOURCC('n', 'a', 'm', 'e'), "x"), "type \"TEXT\""},
        {DescriptorItem::floatItem(keyScale, std::numeric_limits<double>::quiet_NaN()), "not a finite number"},
        {DescriptorItem::floatItem(keyScale, -std::numeric_limits<double>::infinity()), "not a finite number"},
        {DescriptorItem::integerItem(PI_FOURCC('a', '"', 'b', 'c'), 1), "character the file can't hold"},
        {DescriptorItem::integerItem(PI_FOURCC('a', '\n', 'b', 'c'), 1), "0x610A6263"},
    };
    for (const Case& c : cases) {
        Descriptor d = recordedDefaults();
        d.items.push_back(c.item);
        std::string path = tempPath("refused.txt"), error;
        EXPECT_FALSE(standin::saveDescriptorFile(path, d, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(readFile(path), "") << "nothing is written";
    }
}

TEST(DescriptorFile, PlaybackAndRecordingThroughTheSuite) {
    standin::DescriptorSuite suite;
    std::string path = tempPath("play.txt"), error;
    EXPECT_FALSE(standin::saveRecordedFile(suite, path, &error));
    EXPECT_NE(error.find("handed back no descriptor"), std::string::npos) << error;

    writeFile(path, "\"Octv\" long 7\n");
    ASSERT_TRUE(standin::loadPlaybackFile(suite, path, plugInDialogDontDisplay, &error)) << error;
    Descriptor handedIn;
    ASSERT_TRUE(standin::readDescriptorHandle(suite.parameters()->descriptor, &handedIn));
    ASSERT_EQ(handedIn.items.size(), 1u);
    EXPECT_EQ(handedIn.items[0], DescriptorItem::integerItem(keyOctaves, 7));
    EXPECT_EQ(suite.parameters()->playInfo, plugInDialogDontDisplay);

    Handle before = suite.parameters()->descriptor;
    writeFile(path, "\"Octv\" long seven\n");
    EXPECT_FALSE(standin::loadPlaybackFile(suite, path, plugInDialogDontDisplay, &error));
    EXPECT_EQ(suite.parameters()->descriptor, before) << "a refused file hands nothing in";
    remove(path.c_str());
}

}  // namespace
