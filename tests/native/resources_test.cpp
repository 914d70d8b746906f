// The resources of the built module, read back from its file: the PiPL, the terminology, the
// version resource and the string table byte for byte; and the host's reading of a PiPL.
#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "state/Parameters.h"
#include "resources/ResourceIds.h"
#include "scripting/Scripting.h"
#include "standin/PeResources.h"
#include "standin/Pipl.h"
#include "standin/PluginLoader.h"

namespace {

using standin::fourCC;
using standin::PeResource;
using standin::ResourceName;

const char kModulePath[] = WISP_SOURCE_DIR "/build/win32/WispMarbleCloud.8bf";
const uint16_t kJapanese = 0x0411;

// Little-endian bytes, built from the resource tables.
struct Bytes {
    std::vector<uint8_t> b;

    Bytes& u8(unsigned v) {
        b.push_back((uint8_t)v);
        return *this;
    }
    Bytes& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8 & 0xFF); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& code(const char (&c)[5]) { return u32(fourCC(c)); }
    Bytes& f64(double v) {
        uint64_t bits;
        memcpy(&bits, &v, 8);
        return u32((uint32_t)bits).u32((uint32_t)(bits >> 32));
    }
    Bytes& text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& counted(const std::string& s) { return u8((unsigned)s.size()).text(s); }
    Bytes& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Bytes& filled(const std::string& s, size_t width) { return text(s).zeros(width - s.size()); }
    Bytes& append(const std::vector<uint8_t>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

uint32_t read32(const std::vector<uint8_t>& d, size_t at) {
    return (uint32_t)d[at] | (uint32_t)d[at + 1] << 8 | (uint32_t)d[at + 2] << 16 | (uint32_t)d[at + 3] << 24;
}
uint16_t read16(const std::vector<uint8_t>& d, size_t at) { return (uint16_t)(d[at] | d[at + 1] << 8); }

// The parameter names, Shift-JIS.
const std::string kScaleName = "\x94\x7B\x97\xA6";
const std::string kLacunarityName = "\xCC\xD7\xB8\xC0\xD9\x8E\x9F\x8C\xB3";
const std::string kGainName = "\x83\x51\x83\x43\x83\x93";
const std::string kOctavesName = "\x83\x49\x83\x4E\x83\x5E\x81\x5B\x83\x75";

struct ExpectedProperty {
    size_t offset;
    const char* key;
    int32_t id;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> parameterDescription(const std::string& name, uint32_t type, double minimum, double maximum,
                                          uint32_t size) {
    return Bytes()
        .filled(name, 32)
        .u32(0)
        .u32(type)
        .u32(2)
        .f64(minimum)
        .f64(maximum)
        .f64(minimum)
        .f64(maximum)
        .u32(10)
        .u32(size)
        .zeros(16)
        .b;
}

// The 18 properties that hosts have always read, 1266 bytes with the list's head.
std::vector<ExpectedProperty> originalPiplProperties() {
    const std::string enable = "in (PSHOP_ImageMode, GrayScaleMode, RGBMode, Gray16Mode, RGB48Mode)";
    Bytes fici;
    for (int i = 0; i < 3; ++i) fici.u8(1).u8(1).u8(0x01).u8(0);
    for (int i = 0; i < 4; ++i) fici.u8(1).u8(1).u8(0x06).u8(0);
    return {
        {10, "kind", 0, Bytes().code("8BFM").b},
        {30, "name", 0, Bytes().counted("WispMarbleCloud...").zeros(1).b},
        {66, "catg", 0, Bytes().counted("VelmorPlug").zeros(1).b},
        {94, "vers", 0, Bytes().u32(0x00040000).b},
        {114, "wx86", 0, Bytes().text("PluginMain").zeros(2).b},
        {142, "hstm", 0,
         Bytes().u32(0).code("vlm6").code("triG").u16(16000).text("Velmor WispMarbleCloud").zeros(1).zeros(3).b},
        {198, "mode", 0, Bytes().u8(0x50).zeros(3).b},
        {218, "enbl", 0, Bytes().text(enable).zeros(5).b},
        {306, "fici", 0, fici.b},
        {350, "aFLT", 0, Bytes().u32(1).u32(0).u32(0).u32(0x4C).u32(7).filled("WispMarbleCloud", 32).zeros(16).b},
        {434, "aPAR", 0, parameterDescription(kScaleName, 11, 1.0, 10.0, 4)},
        {550, "aPAR", 1, parameterDescription(kLacunarityName, 11, 0.0, 5.0, 4)},
        {666, "aPAR", 2, parameterDescription(kGainName, 11, 0.0, 1.0, 4)},
        {782, "aPAR", 3, parameterDescription(kOctavesName, 2, 0.0, 10.0, 2)},
        {898, "aPAR", 4, parameterDescription("X", 2, -1000.0, 1000.0, 2)},
        {1014, "aPAR", 5, parameterDescription("Y", 2, -1000.0, 1000.0, 2)},
        {1130, "aPAR", 6, parameterDescription("Z", 2, -1000.0, 1000.0, 2)},
        {1246, "eGLO", 0, Bytes().u32(0).b},  // the value is free; 0 is the one chosen
    };
}
const size_t kSpecPiplBytes = 1266;
const uint32_t kSpecPiplCount = 18;

// Photoshop's later properties behind them: Smart Filters, big documents, per-monitor DPI.
std::vector<ExpectedProperty> addedPiplProperties() {
    return {
        {1266, "flly", 0, Bytes().u32(0x80).b},
        {1286, "ms32", 0, Bytes().u32(2000000).u32(2000000).b},
        {1310, "pmsa", 0, Bytes().u32(1).b},
    };
}

uint32_t keyOf(const char* key) {
    char code[5] = {};
    memcpy(code, key, 4);
    return (uint32_t)(uint8_t)code[0] << 24 | (uint32_t)(uint8_t)code[1] << 16 | (uint32_t)(uint8_t)code[2] << 8 |
           (uint8_t)code[3];
}

struct TermParameter {
    size_t offset;
    std::string name, description;
    uint32_t key, type;
    uint16_t flags;
};

// The terminology as a host walks it: counted strings and fields back to back.
struct Terminology {
    size_t size = 0;
    std::string suiteName, suiteDescription, eventName, eventDescription, replyDescription, directDescription;
    uint32_t suiteCode = 0, eventClass = 0, eventCode = 0, replyType = 0, directType = 0;
    uint16_t suiteCount = 0, eventCount = 0, replyFlags = 0, directFlags = 0;
    std::vector<TermParameter> parameters;
    uint16_t classes = 0xFFFF, comparisons = 0xFFFF, enumerations = 0xFFFF;
    size_t end = 0;
};

bool walkTerminology(const std::vector<uint8_t>& d, Terminology* t, std::string* error) {
    size_t at = 0;
    auto need = [&](size_t n) {
        if (d.size() - at < n) {
            *error = "terminology ends at " + std::to_string(at) + ", " + std::to_string(n) + " bytes short";
            return false;
        }
        return true;
    };
    auto counted = [&](std::string* s) {
        if (!need(1) || !(at += 1, need(d[at - 1]))) return false;
        s->assign(reinterpret_cast<const char*>(&d[at]), d[at - 1]);
        at += d[at - 1];
        return true;
    };
    auto word = [&](uint16_t* v) { return need(2) && (*v = read16(d, at), at += 2, true); };
    auto code = [&](uint32_t* v) { return need(4) && (*v = read32(d, at), at += 4, true); };
    uint16_t ignored;
    if (!word(&ignored) || !need(6)) return false;
    at += 6;  // versions, language, script
    if (!word(&t->suiteCount) || !counted(&t->suiteName) || !counted(&t->suiteDescription) || !code(&t->suiteCode) ||
        !word(&ignored) || !word(&ignored) || !word(&t->eventCount) || !counted(&t->eventName) ||
        !counted(&t->eventDescription) || !code(&t->eventClass) || !code(&t->eventCode) || !code(&t->replyType) ||
        !counted(&t->replyDescription) || !word(&t->replyFlags) || !code(&t->directType) ||
        !counted(&t->directDescription) || !word(&t->directFlags))
        return false;
    uint16_t count;
    if (!word(&count)) return false;
    for (uint16_t i = 0; i < count; ++i) {
        TermParameter p;
        p.offset = at;
        if (!counted(&p.name) || !code(&p.key) || !code(&p.type) || !counted(&p.description) || !word(&p.flags))
            return false;
        t->parameters.push_back(p);
    }
    if (!word(&t->classes) || !word(&t->comparisons) || !word(&t->enumerations)) return false;
    t->end = at;
    t->size = d.size();
    return true;
}

// A node of the version resource: length, value length, type, key, value, children, each
// aligned to 4 bytes from the resource's start.
struct VersionNode {
    std::string key;
    uint16_t type = 0;
    std::vector<uint8_t> value;  // as stored: bytes, or UTF-16 units for text
    std::vector<VersionNode> children;
};

std::string narrow(const std::vector<uint8_t>& units) {
    std::string s;
    for (size_t i = 0; i + 1 < units.size(); i += 2) s.push_back((char)units[i]);
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

bool parseVersionNode(const std::vector<uint8_t>& d, size_t at, size_t limit, VersionNode* node, size_t* next) {
    if (limit > d.size() || limit - at < 6) return false;
    size_t length = read16(d, at), valueLength = read16(d, at + 2);
    node->type = read16(d, at + 4);
    if (length < 6 || length > limit - at) return false;
    size_t end = at + length, p = at + 6;
    while (p + 1 < end && (d[p] || d[p + 1])) {
        node->key.push_back((char)d[p]);
        p += 2;
    }
    p = (p + 2 + 3) & ~(size_t)3;
    size_t valueBytes = node->type == 1 ? 2 * valueLength : valueLength;
    if (valueLength && (p > end || end - p < valueBytes)) return false;
    if (valueLength) node->value.assign(d.begin() + p, d.begin() + p + valueBytes);
    p = (p + valueBytes + 3) & ~(size_t)3;
    while (p < end) {
        VersionNode child;
        if (!parseVersionNode(d, p, end, &child, &p)) return false;
        node->children.push_back(child);
        p = (p + 3) & ~(size_t)3;
    }
    *next = end;
    return true;
}

// The built module's resources, read once.
class ModuleResources : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        std::ifstream probe(kModulePath, std::ios::binary);
        if (!probe) {
            error_ = std::string(kModulePath) +
                     " is missing: these tests read the Win32 build's module; build it first "
                     "(cmake --preset win32 && cmake --build --preset win32)";
            return;
        }
        image_.assign(std::istreambuf_iterator<char>(probe), std::istreambuf_iterator<char>());
        loaded_ = standin::readPeResources(image_, &resources_, &error_);
    }

    void SetUp() override { ASSERT_TRUE(loaded_) << error_; }

    const PeResource& resource(const ResourceName& type, uint16_t id) {
        const PeResource* r = standin::findResource(resources_, type, ResourceName::fromId(id));
        if (!r) {
            ADD_FAILURE() << "no resource of type " << type.describe() << ", id " << id;
            static const PeResource none;
            return none;
        }
        return *r;
    }
    const PeResource& pipl() { return resource(ResourceName::fromText("PIPL"), IDR_PIPL); }
    const PeResource& terminology() { return resource(ResourceName::fromText("AETE"), IDR_AETE); }

    static std::vector<uint8_t> image_;
    static std::vector<PeResource> resources_;
    static bool loaded_;
    static std::string error_;
};

std::vector<uint8_t> ModuleResources::image_;
std::vector<PeResource> ModuleResources::resources_;
bool ModuleResources::loaded_ = false;
std::string ModuleResources::error_;

// Every resource is Japanese; the dialogs come in English too.
TEST_F(ModuleResources, EveryResourceIsJapanese) {
    ASSERT_FALSE(resources_.empty());
    const uint16_t kDialogType = 5, kEnglish = 0x0409;
    for (const PeResource& r : resources_) {
        bool englishDialog = r.type.isId && r.type.id == kDialogType && r.language == kEnglish;
        EXPECT_TRUE(r.language == kJapanese || englishDialog)
            << "type " << r.type.describe() << ", name " << r.name.describe() << ", language " << r.language;
    }
    // The resources the host and the code look for are all there.
    const ResourceName id16000 = ResourceName::fromId(16000);
    EXPECT_TRUE(standin::findResource(resources_, ResourceName::fromText("pipl"), id16000, kJapanese));
    EXPECT_TRUE(standin::findResource(resources_, ResourceName::fromText("AETE"), id16000, kJapanese));
    EXPECT_TRUE(standin::findResource(resources_, ResourceName::fromId(standin::kResourceTypeVersion),
                                      ResourceName::fromId(1), kJapanese));
}

TEST_F(ModuleResources, PiplPropertiesByteForByte) {
    const std::vector<uint8_t>& bytes = pipl().data;
    std::vector<ExpectedProperty> original = originalPiplProperties(), added = addedPiplProperties();
    size_t addedBytes = 0;
    for (const ExpectedProperty& e : added) addedBytes += 16 + e.data.size();
    EXPECT_EQ(bytes.size(), kSpecPiplBytes + addedBytes);
    standin::Pipl parsed;
    std::string error;
    ASSERT_TRUE(standin::parsePipl(bytes, &parsed, &error)) << error;
    EXPECT_EQ(parsed.leadingWord, 1);
    EXPECT_EQ(parsed.version, 0u);
    EXPECT_EQ(read32(bytes, 6), kSpecPiplCount + added.size());

    std::vector<ExpectedProperty> expected = original;
    expected.insert(expected.end(), added.begin(), added.end());
    ASSERT_EQ(parsed.properties.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const standin::PiplProperty& p = parsed.properties[i];
        const ExpectedProperty& e = expected[i];
        SCOPED_TRACE(std::string(i < original.size() ? "original" : "added") + " property " + std::to_string(i + 1) +
                     " \"" + e.key + "\"");
        EXPECT_EQ(p.offset, e.offset);
        EXPECT_EQ(p.vendor, fourCC("8BIM"));
        EXPECT_EQ(p.key, keyOf(e.key)) << standin::fourCCText(p.key);
        EXPECT_EQ(p.id, e.id);
        EXPECT_EQ(p.data.size(), e.data.size());
        EXPECT_EQ(p.data.size() % 4, 0u);
        EXPECT_EQ(p.data, e.data);
    }
    // The original properties end where they always ended; the added ones follow with no gap.
    EXPECT_EQ(added.front().offset, kSpecPiplBytes);
    // The raw bytes of a property head: vendor "8BIM" lies as "MIB8", the key reversed too.
    EXPECT_EQ(std::string(bytes.begin() + 10, bytes.begin() + 18), "MIB8dnik");
}

TEST_F(ModuleResources, ParameterDescriptionsFollowTheParameterBlock) {
    standin::Pipl parsed;
    std::string error;
    ASSERT_TRUE(standin::parsePipl(pipl().data, &parsed, &error)) << error;
    const standin::PiplProperty* header = parsed.find(fourCC("aFLT"));
    ASSERT_TRUE(header);
    ASSERT_EQ(read32(header->data, 16), 7u);
    struct Field {
        size_t offset, size;
        uint32_t type;
    } fields[] = {
        {offsetof(NoiseParameters, scale), sizeof(float), 11},
        {offsetof(NoiseParameters, lacunarity), sizeof(float), 11},
        {offsetof(NoiseParameters, gain), sizeof(float), 11},
        {offsetof(NoiseParameters, octaves), sizeof(int16), 2},
        {offsetof(NoiseParameters, x), sizeof(int16), 2},
        {offsetof(NoiseParameters, y), sizeof(int16), 2},
        {offsetof(NoiseParameters, z), sizeof(int16), 2},
    };
    size_t at = 0;
    for (int id = 0; id < 7; ++id) {
        const standin::PiplProperty* p = parsed.find(fourCC("aPAR"), id);
        ASSERT_TRUE(p) << "aPAR " << id;
        EXPECT_EQ(at, fields[id].offset) << "aPAR " << id;
        EXPECT_EQ(read32(p->data, 36), fields[id].type) << "aPAR " << id;
        EXPECT_EQ(read32(p->data, 80), fields[id].size) << "aPAR " << id;
        at += read32(p->data, 80);
    }
    EXPECT_EQ(at, sizeof(NoiseParameters));
}

TEST_F(ModuleResources, HostReadsAFilterForFourModes) {
    standin::Pipl parsed;
    standin::FilterFacts facts;
    std::string error;
    ASSERT_TRUE(standin::parsePipl(pipl().data, &parsed, &error)) << error;
    ASSERT_TRUE(standin::readFilterFacts(parsed, &facts, &error)) << error;
    EXPECT_EQ(facts.kind, fourCC("8BFM"));
    EXPECT_EQ(facts.name, "WispMarbleCloud...");
    EXPECT_EQ(facts.category, "VelmorPlug");
    EXPECT_EQ(facts.entryPoint, "PluginMain");
    EXPECT_EQ(facts.classicModes, 0x50);
    EXPECT_TRUE(facts.enableExpressionUnderstood);
    for (int mode = 0; mode < 32; ++mode) {
        bool enabled = mode == plugInModeGrayScale || mode == plugInModeRGBColor || mode == plugInModeGray16 ||
                       mode == plugInModeRGB48;
        EXPECT_EQ(standin::modeEnabled(facts, mode), enabled) << "mode " << mode;
    }
    EXPECT_EQ(standin::enabledModesText(facts.enabledModes), "GrayScaleMode, RGBMode, Gray16Mode, RGB48Mode");
    // Smart Filters, and documents beyond the classic 30000 pixels a side.
    EXPECT_TRUE(facts.filterLayers);
    EXPECT_EQ(facts.maxRows, 2000000);
    EXPECT_EQ(facts.maxColumns, 2000000);
    EXPECT_TRUE(standin::documentSizeEnabled(facts, 300000, 40000));
    EXPECT_TRUE(facts.monitorScalingAware);
}

TEST_F(ModuleResources, TerminologyByteForByte) {
    const std::vector<uint8_t>& bytes = terminology().data;
    Bytes expected;
    expected.u16(1).u8(1).u8(0).u16(0).u16(0).u16(1);
    expected.counted("Velmor").counted(PLUGIN_DESCRIPTION).code("vlm6").u16(1).u16(1).u16(1);
    expected.counted("WispMarbleCloud").counted(PLUGIN_DESCRIPTION).code("vlm6").code("triG");
    expected.code("null").counted("").u16(0);
    expected.code("#ImR").counted("").u16(0xB000);
    expected.u16(7);
    struct Parameter {
        std::string name;
        const char* key;
        const char* type;
    } parameters[] = {
        {kScaleName, "Scl ", "doub"}, {kLacunarityName, "Lcny", "doub"},
        {kGainName, "Gain", "doub"},  {kOctavesName, "Octv", "long"},
        {"X", "xpos", "long"},        {"Y", "ypos", "long"},
        {"Z", "zpos", "long"},
    };
    for (const Parameter& p : parameters)
        expected.counted(p.name).u32(keyOf(p.key)).u32(keyOf(p.type)).counted(p.name).u16(0);
    expected.u16(0).u16(0).u16(0);
    EXPECT_EQ(strlen(PLUGIN_DESCRIPTION), 10u);
    EXPECT_EQ(bytes.size(), 243u);
    EXPECT_EQ(bytes, expected.b);
}

TEST_F(ModuleResources, TerminologyAsTheHostWalksIt) {
    Terminology t;
    std::string error;
    ASSERT_TRUE(walkTerminology(terminology().data, &t, &error)) << error;
    EXPECT_EQ(t.end, t.size);  // nothing behind the enumerations count
    EXPECT_EQ(t.suiteCount, 1);
    EXPECT_EQ(t.eventCount, 1);
    EXPECT_EQ(t.suiteName, "Velmor");
    EXPECT_EQ(t.eventName, "WispMarbleCloud");
    EXPECT_EQ(t.suiteDescription, PLUGIN_DESCRIPTION);
    EXPECT_EQ(t.eventDescription, PLUGIN_DESCRIPTION);
    EXPECT_EQ(t.replyType, 0x6E756C6Cu);   // "null"
    EXPECT_EQ(t.directType, 0x23496D52u);  // "#ImR"
    EXPECT_EQ(t.directFlags, 0xB000);
    EXPECT_EQ(t.classes, 0);
    EXPECT_EQ(t.comparisons, 0);
    EXPECT_EQ(t.enumerations, 0);

    const uint32_t doub = 0x646F7562, lng = 0x6C6F6E67;
    struct {
        size_t offset;
        uint32_t key, type;
    } expected[] = {
        {89, 0x53636C20, doub}, {109, 0x4C636E79, doub}, {139, 0x4761696E, doub}, {163, 0x4F637476, lng},
        {195, 0x78706F73, lng}, {209, 0x79706F73, lng},  {223, 0x7A706F73, lng},
    };
    ASSERT_EQ(t.parameters.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE("parameter " + std::to_string(i + 1));
        EXPECT_EQ(t.parameters[i].offset, expected[i].offset);
        EXPECT_EQ(t.parameters[i].key, expected[i].key) << standin::fourCCText(t.parameters[i].key);
        EXPECT_EQ(t.parameters[i].type, expected[i].type);
        EXPECT_EQ(t.parameters[i].name, t.parameters[i].description);
        EXPECT_EQ(t.parameters[i].flags, 0);
    }
    // The keys the scripting code reads and writes, in the same order.
    const DescriptorKeyID codeKeys[] = {keyScale,   keyLacunarity, keyGain,   keyOctaves,
                                        keyXOffset, keyYOffset,    keyZOffset};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(t.parameters[i].key, codeKeys[i]) << "parameter " << i + 1;

    // The PiPL's link names this suite, event and resource.
    standin::Pipl parsed;
    ASSERT_TRUE(standin::parsePipl(pipl().data, &parsed, &error)) << error;
    const standin::PiplProperty* link = parsed.find(fourCC("hstm"));
    ASSERT_TRUE(link);
    EXPECT_EQ(read32(link->data, 4), t.suiteCode);
    EXPECT_EQ(read32(link->data, 4), t.eventClass);
    EXPECT_EQ(read32(link->data, 8), t.eventCode);
    EXPECT_EQ(read16(link->data, 12), terminology().name.id);
}

TEST_F(ModuleResources, VersionResource) {
    const std::vector<uint8_t>& bytes = resource(ResourceName::fromId(standin::kResourceTypeVersion), 1).data;
    VersionNode root;
    size_t end = 0;
    ASSERT_TRUE(parseVersionNode(bytes, 0, bytes.size(), &root, &end));
    EXPECT_EQ(root.key, "VS_VERSION_INFO");
    ASSERT_EQ(root.value.size(), 52u);
    const uint32_t fixed[13] = {0xFEEF04BD, 0x00010000, 0x00010000, 0x00030000, 0x00010000, 0x00030000, 0x3F,
                                0,          4,          2,          0,          0,          0};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(read32(root.value, 4 * i), fixed[i]) << "fixed field " << i;

    ASSERT_EQ(root.children.size(), 2u);
    const VersionNode& strings = root.children[0];
    EXPECT_EQ(strings.key, "StringFileInfo");
    ASSERT_EQ(strings.children.size(), 1u);
    EXPECT_EQ(strings.children[0].key, "041104b0");
    const std::pair<const char*, std::string> table[] = {
        {"CompanyName", ""},
        {"FileDescription", PLUGIN_DESCRIPTION},
        {"FileVersion", "1.0.3"},
        {"InternalName", "WispMarbleCloud"},
        {"LegalCopyright", PLUGIN_COPYRIGHT},
        {"OriginalFilename", "WispMarbleCloud.8bf"},
        {"ProductName", "WispMarbleCloud"},
        {"ProductVersion", "1.0.3"},
    };
    const std::vector<VersionNode>& values = strings.children[0].children;
    ASSERT_EQ(values.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(values[i].key, table[i].first);
        EXPECT_EQ(values[i].type, 1);
        EXPECT_EQ(narrow(values[i].value), table[i].second) << table[i].first;
    }
    EXPECT_FALSE(std::string(PLUGIN_COPYRIGHT).empty());

    const VersionNode& variables = root.children[1];
    EXPECT_EQ(variables.key, "VarFileInfo");
    ASSERT_EQ(variables.children.size(), 1u);
    EXPECT_EQ(variables.children[0].key, "Translation");
    EXPECT_EQ(variables.children[0].value, (std::vector<uint8_t>{0x11, 0x04, 0xB0, 0x04}));
}

TEST_F(ModuleResources, HostInsufficientString) {
    std::string text;
    uint16_t language = 0;
    ASSERT_TRUE(standin::findResourceString(resources_, IDS_HOST_INSUFFICIENT, &text, &language));
    EXPECT_EQ(text, STR_HOST_INSUFFICIENT);
    EXPECT_NE(text.find("^1"), std::string::npos);  // where the warning puts the version
    EXPECT_EQ(language, kJapanese);
    EXPECT_FALSE(standin::findResourceString(resources_, IDS_HOST_INSUFFICIENT + 1, &text));
}

// Every byte of the file damaged in turn: the reader either refuses or gives resources that lie
// within the file; it never reads outside it (checked under the sanitizers).
TEST_F(ModuleResources, DamagedFileNeverReadsOutside) {
    std::vector<uint8_t> damaged = image_;
    std::vector<PeResource> resources;
    std::string error;
    size_t refused = 0;
    for (size_t i = 0; i < damaged.size(); ++i) {
        damaged[i] ^= 0xA5;
        if (!standin::readPeResources(damaged, &resources, &error)) {
            ++refused;
            EXPECT_TRUE(resources.empty());
            EXPECT_FALSE(error.empty());
        }
        damaged[i] = image_[i];
    }
    EXPECT_GT(refused, 0u);
    for (size_t size : {(size_t)0, (size_t)2, (size_t)0x3F, (size_t)0x40, (size_t)0x100, image_.size() / 2}) {
        std::vector<uint8_t> cut(image_.begin(), image_.begin() + size);
        EXPECT_FALSE(standin::readPeResources(cut, &resources, &error)) << "cut to " << size << " bytes";
    }
}

// The native host links the core and takes what a host lists from the module file's PiPL.
TEST_F(ModuleResources, NativeLoaderListsTheFilterFromTheModuleFile) {
    standin::LoadedPlugin plugin;
    std::string error;
    ASSERT_TRUE(standin::loadPlugin(kModulePath, &plugin, &error)) << error;
    EXPECT_EQ(plugin.pipl, pipl().data);
    EXPECT_EQ(plugin.facts.name, "WispMarbleCloud...");
    EXPECT_EQ(plugin.facts.category, "VelmorPlug");
    EXPECT_EQ(plugin.facts.entryPoint, "PluginMain");
    EXPECT_TRUE(standin::modeEnabled(plugin.facts, plugInModeRGB48));
    EXPECT_FALSE(standin::modeEnabled(plugin.facts, plugInModeCMYKColor));
    standin::unloadPlugin(&plugin);

    // Without the file the linked core still loads, with nothing read from a PiPL.
    ASSERT_TRUE(standin::loadPlugin(std::string(kModulePath) + ".absent", &plugin, &error)) << error;
    EXPECT_TRUE(plugin.entry);
    EXPECT_TRUE(plugin.pipl.empty());
    EXPECT_EQ(plugin.facts.enabledModes, 0u);
}

TEST_F(ModuleResources, NativeLoaderRefusesAFileWithoutAFilterPipl) {
    // The type name "PIPL" is stored once, in UTF-16: renamed, the module has no PiPL.
    std::vector<uint8_t> renamed = image_;
    const uint8_t name[] = {'P', 0, 'I', 0, 'P', 0, 'L', 0};
    auto at = std::search(renamed.begin(), renamed.end(), name, name + sizeof name);
    ASSERT_NE(at, renamed.end());
    *at = 'Q';
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"no PiPL", renamed, "no PiPL"},
        {"not a PE image", Bytes().text("plain text, no module").b, "MZ"},
    };
    for (const Case& c : cases) {
        std::string path = std::string(WISP_BINARY_DIR) + "/resources_test_" + std::to_string(&c - cases) + ".8bf";
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), (std::streamsize)c.bytes.size());
        }
        standin::LoadedPlugin plugin;
        std::string error;
        EXPECT_FALSE(standin::loadPlugin(path, &plugin, &error)) << c.label;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.label << ": " << error;
        remove(path.c_str());
    }
}

// A PiPL of the given properties, each padded to 4 bytes.
std::vector<uint8_t> piplOf(const std::vector<std::pair<const char*, std::vector<uint8_t>>>& properties) {
    Bytes b;
    b.u16(1).u32(0).u32((uint32_t)properties.size());
    for (const auto& p : properties) {
        b.code("8BIM").u32(keyOf(p.first)).u32(0).u32((uint32_t)p.second.size()).append(p.second);
        b.zeros((4 - p.second.size() % 4) % 4);
    }
    return b.b;
}

std::vector<uint8_t> nulTerminated(const std::string& s) { return Bytes().text(s).zeros(1).b; }

uint32_t modeBits(std::initializer_list<int> modes) {
    uint32_t bits = 0;
    for (int m : modes) bits |= 1u << m;
    return bits;
}

TEST(FilterFacts, EnableExpressionDecidesOverModeBits) {
    const std::vector<uint8_t> kind = Bytes().code("8BFM").b, name = Bytes().counted("Odd Filter").b,
                               entry = nulTerminated("Entry"), rgbGray = {0x50, 0, 0, 0};
    struct Case {
        const char* label;
        std::vector<uint8_t> mode;
        const char* enable;  // null: no "enbl"
        bool understood;
        uint32_t modes;
    } cases[] = {
        {"expression lists the 16-bit modes", rgbGray,
         "in (PSHOP_ImageMode, GrayScaleMode, RGBMode, Gray16Mode, RGB48Mode)", true,
         modeBits({plugInModeGrayScale, plugInModeRGBColor, plugInModeGray16, plugInModeRGB48})},
        {"no expression: mode bits", rgbGray, nullptr, false, modeBits({plugInModeGrayScale, plugInModeRGBColor})},
        {"expression narrower than the bits", rgbGray, "in (PSHOP_ImageMode, CMYKMode)", true,
         modeBits({plugInModeCMYKColor})},
        {"expression of another form: mode bits", rgbGray, "PSHOP_ImageDepth == 16", false,
         modeBits({plugInModeGrayScale, plugInModeRGBColor})},
        {"bit order from Bitmap down to Multichannel",
         {0x81, 0, 0, 0},
         nullptr,
         false,
         modeBits({plugInModeBitmap, plugInModeMultichannel})},
        {"only the first byte holds modes", {0, 0xFF, 0xFF, 0xFF}, nullptr, false, 0},
        {"no mode property, no expression", {}, nullptr, false, 0},
        {"empty list enables nothing", rgbGray, "in (PSHOP_ImageMode)", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::pair<const char*, std::vector<uint8_t>>> properties = {
            {"kind", kind}, {"name", name}, {"wx86", entry}};
        if (!c.mode.empty()) properties.push_back({"mode", c.mode});
        if (c.enable) properties.push_back({"enbl", Bytes().text(c.enable).zeros(3).b});
        standin::Pipl pipl;
        standin::FilterFacts facts;
        std::string error;
        ASSERT_TRUE(standin::parsePipl(piplOf(properties), &pipl, &error)) << error;
        ASSERT_TRUE(standin::readFilterFacts(pipl, &facts, &error)) << error;
        EXPECT_EQ(facts.name, "Odd Filter");
        EXPECT_EQ(facts.category, "");
        EXPECT_EQ(facts.entryPoint, "Entry");
        EXPECT_EQ(facts.hasEnableExpression, c.enable != nullptr);
        EXPECT_EQ(facts.enableExpressionUnderstood, c.understood);
        EXPECT_EQ(facts.enabledModes, c.modes) << standin::enabledModesText(facts.enabledModes);
    }
}

TEST(FilterFacts, RefusesWhatNoHostCouldList) {
    const std::vector<uint8_t> kind = Bytes().code("8BFM").b, name = Bytes().counted("F").b,
                               entry = nulTerminated("PluginMain");
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, std::vector<uint8_t>>> properties;
        const char* reason;  // part of the error text
    } cases[] = {
        {"no kind", {{"name", name}, {"wx86", entry}}, "kind"},
        {"not a filter", {{"kind", Bytes().code("8BAM").b}, {"name", name}, {"wx86", entry}}, "8BAM"},
        {"no name", {{"kind", kind}, {"wx86", entry}}, "name"},
        {"name longer than its data", {{"kind", kind}, {"name", {9, 'a', 'b'}}, {"wx86", entry}}, "name"},
        {"category longer than its data",
         {{"kind", kind}, {"name", name}, {"catg", {5, 'a'}}, {"wx86", entry}},
         "catg"},
        {"no entry point", {{"kind", kind}, {"name", name}}, "wx86"},
        {"empty entry point", {{"kind", kind}, {"name", name}, {"wx86", {0, 0, 0, 0}}}, "wx86"},
    };
    for (const Case& c : cases) {
        standin::Pipl pipl;
        standin::FilterFacts facts;
        std::string error;
        ASSERT_TRUE(standin::parsePipl(piplOf(c.properties), &pipl, &error)) << c.label;
        EXPECT_FALSE(standin::readFilterFacts(pipl, &facts, &error)) << c.label;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.label << ": " << error;
    }
}

// Text properties of length 0 have no data at all: no entry point, and an expression that says
// nothing, so the mode bits decide (read without touching the missing data; checked under the
// sanitizers).
TEST(FilterFacts, TextPropertiesOfLengthZero) {
    const std::vector<uint8_t> kind = Bytes().code("8BFM").b, name = Bytes().counted("F").b;
    standin::Pipl pipl;
    standin::FilterFacts facts;
    std::string error;
    ASSERT_TRUE(standin::parsePipl(piplOf({{"kind", kind}, {"name", name}, {"wx86", {}}}), &pipl, &error));
    EXPECT_FALSE(standin::readFilterFacts(pipl, &facts, &error));
    EXPECT_NE(error.find("wx86"), std::string::npos) << error;

    ASSERT_TRUE(standin::parsePipl(
        piplOf({{"kind", kind}, {"name", name}, {"wx86", nulTerminated("E")}, {"mode", {0x40, 0, 0, 0}}, {"enbl", {}}}),
        &pipl, &error));
    ASSERT_TRUE(standin::readFilterFacts(pipl, &facts, &error)) << error;
    EXPECT_TRUE(facts.hasEnableExpression);
    EXPECT_EQ(facts.enableExpression, "");
    EXPECT_FALSE(facts.enableExpressionUnderstood);
    EXPECT_EQ(facts.enabledModes, modeBits({plugInModeGrayScale}));
}

// A host reads the code property of its own architecture and no other: a module that carries
// only the other one has no entry point for it.
TEST(FilterFacts, EachArchitectureReadsItsOwnCodeProperty) {
    const std::vector<uint8_t> kind = Bytes().code("8BFM").b, name = Bytes().counted("F").b;
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, std::vector<uint8_t>>> code;
        uint32_t hostKey;
        const char* entry;   // null: refused
        const char* reason;  // part of the error text when refused
    } cases[] = {
        {"x86 host, wx86", {{"wx86", nulTerminated("Entry32")}}, standin::kCodeKeyX86, "Entry32", nullptr},
        {"x64 host, 8664", {{"8664", nulTerminated("Entry64")}}, standin::kCodeKeyX64, "Entry64", nullptr},
        {"x64 host, both",
         {{"wx86", nulTerminated("Entry32")}, {"8664", nulTerminated("Entry64")}},
         standin::kCodeKeyX64,
         "Entry64",
         nullptr},
        {"x86 host, both",
         {{"8664", nulTerminated("Entry64")}, {"wx86", nulTerminated("Entry32")}},
         standin::kCodeKeyX86,
         "Entry32",
         nullptr},
        {"x64 host, only wx86",
         {{"wx86", nulTerminated("Entry32")}},
         standin::kCodeKeyX64,
         nullptr,
         "no x86-64 entry point (\"8664\")"},
        {"x86 host, only 8664",
         {{"8664", nulTerminated("Entry64")}},
         standin::kCodeKeyX86,
         nullptr,
         "no x86 entry point (\"wx86\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::pair<const char*, std::vector<uint8_t>>> properties = {{"kind", kind}, {"name", name}};
        properties.insert(properties.end(), c.code.begin(), c.code.end());
        standin::Pipl pipl;
        standin::FilterFacts facts;
        std::string error;
        ASSERT_TRUE(standin::parsePipl(piplOf(properties), &pipl, &error)) << error;
        bool read = standin::readFilterFacts(pipl, &facts, &error, c.hostKey);
        if (c.entry) {
            ASSERT_TRUE(read) << error;
            EXPECT_EQ(facts.entryPoint, c.entry);
            EXPECT_EQ(facts.codeKey, c.hostKey);
        } else {
            EXPECT_FALSE(read);
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
    }
}

// What a host assumes of Smart Filters, document sizes and DPI, from the properties or without them.
TEST(FilterFacts, LayersDocumentSizeAndScaling) {
    const std::vector<uint8_t> kind = Bytes().code("8BFM").b, name = Bytes().counted("F").b, entry = nulTerminated("E");
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, std::vector<uint8_t>>> more;
        bool layers;
        int32_t rows, columns;
        bool scaling;
    } cases[] = {
        {"none", {}, false, 30000, 30000, false},
        {"all three",
         {{"flly", Bytes().u32(0x80).b}, {"ms32", Bytes().u32(300000).u32(40000).b}, {"pmsa", Bytes().u32(1).b}},
         true,
         300000,
         40000,
         true},
        {"flly without the 0x80 bit, pmsa 2",
         {{"flly", Bytes().u32(0x40).b}, {"pmsa", Bytes().u32(2).b}},
         false,
         30000,
         30000,
         false},
        {"short flly, ms32, pmsa",
         {{"flly", {0x80}}, {"ms32", Bytes().u32(9).b}, {"pmsa", {1}}},
         false,
         30000,
         30000,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::pair<const char*, std::vector<uint8_t>>> properties = {
            {"kind", kind}, {"name", name}, {"wx86", entry}};
        properties.insert(properties.end(), c.more.begin(), c.more.end());
        standin::Pipl pipl;
        standin::FilterFacts facts;
        std::string error;
        ASSERT_TRUE(standin::parsePipl(piplOf(properties), &pipl, &error)) << error;
        ASSERT_TRUE(standin::readFilterFacts(pipl, &facts, &error)) << error;
        EXPECT_EQ(facts.filterLayers, c.layers);
        EXPECT_EQ(facts.maxRows, c.rows);
        EXPECT_EQ(facts.maxColumns, c.columns);
        EXPECT_EQ(facts.monitorScalingAware, c.scaling);
        EXPECT_TRUE(standin::documentSizeEnabled(facts, c.rows, c.columns));
        EXPECT_FALSE(standin::documentSizeEnabled(facts, c.rows + 1, 1));
        EXPECT_FALSE(standin::documentSizeEnabled(facts, 1, c.columns + 1));
    }
}

TEST(FilterFacts, EnableExpressionForms) {
    struct Case {
        std::string text;
        bool parses;
        uint32_t modes;
    } cases[] = {
        {"in(PSHOP_ImageMode,RGBMode)", true, modeBits({plugInModeRGBColor})},
        {" in ( PSHOP_ImageMode ,\tRGBMode\r\n, Gray16Mode ) ", true, modeBits({plugInModeRGBColor, plugInModeGray16})},
        {std::string("in (PSHOP_ImageMode, RGBMode)\0, CMYKMode", 40), true, modeBits({plugInModeRGBColor})},
        {"in (PSHOP_ImageMode, Gray32Mode, BitmapMode, RGBMode, RGBMode)", true,
         modeBits({plugInModeGray32, plugInModeBitmap, plugInModeRGBColor})},
        {"in (PSHOP_ImageMode, RGBMode", false, 0},
        {"in (PSHOP_ImageMode, RGBMode,)", false, 0},
        {"in (PSHOP_ImageMode RGBMode)", false, 0},
        {"in (PSHOP_ImageMode, RGBMode) || true", false, 0},
        {"in (PSHOP_ImageDepth, RGBMode)", false, 0},
        {"in (PSHOP_ImageMode, rgbmode)", false, 0},
        {"in (PSHOP_ImageMode, PurpleMode)", false, 0},
        {"In (PSHOP_ImageMode, RGBMode)", false, 0},
        {"true", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t modes = 0xDEADBEEF;
        EXPECT_EQ(standin::parseEnableExpression(c.text, &modes), c.parses) << c.text;
        if (c.parses) {
            EXPECT_EQ(modes, c.modes) << c.text;
        }
    }
}

// A 32-bit PE image of one section whose raw data is the resource table `table` (at RVA 0x1000).
std::vector<uint8_t> peImageWithResources(const std::vector<uint8_t>& table) {
    Bytes b;
    b.text("MZ").zeros(0x3C - 2).u32(0x40);
    b.text("PE").zeros(2).u16(0x14C).u16(1).zeros(12).u16(224).u16(0x2102);
    size_t optional = b.b.size();
    b.u16(0x10B).zeros(90).u32(16);  // magic, then NumberOfRvaAndSizes at 92
    b.zeros(16).u32(0x1000).u32((uint32_t)table.size()).zeros(13 * 8);
    EXPECT_EQ(b.b.size() - optional, 224u);
    uint32_t raw = (uint32_t)((table.size() + 0x1FF) & ~0x1FFu);
    b.text(".rsrc").zeros(3).u32((uint32_t)table.size()).u32(0x1000).u32(raw).u32(0x200).zeros(12).u32(0x40000040);
    b.zeros(0x200 - b.b.size()).append(table).zeros(raw - table.size());
    return b.b;
}

// A directory head with `count` id entries, each pointing at `target` (0x80000000: a directory).
void directory(Bytes& b, uint32_t count, uint32_t target) {
    b.zeros(12).u16(0).u16(count);
    for (uint32_t i = 0; i < count; ++i) b.u32(i + 1).u32(target);
}

// Directories that all point at one shared subdirectory would expand to count^3 leaves: each
// directory is read once, and the leaves' data together may not exceed the file.
TEST(PeResources, SharedDirectoriesAndOversizedDataAreRefused) {
    const uint32_t n = 40;
    const uint32_t dirBytes = 16 + 8 * n, d1 = dirBytes, d2 = 2 * dirBytes, entry = 3 * dirBytes;
    Bytes shared;
    directory(shared, n, 0x80000000u | d1);
    directory(shared, n, 0x80000000u | d2);
    directory(shared, n, entry);
    shared.u32(0x1000 + entry).u32(4).zeros(8);

    // One leaf per language entry, every one the whole table: n times more data than the file.
    Bytes oversized;
    directory(oversized, 1, 0x80000000u | 24);
    directory(oversized, 1, 0x80000000u | 48);
    directory(oversized, n, 48 + 16 + 8 * n);
    oversized.u32(0x1000).u32((uint32_t)(48 + 16 + 8 * n + 16)).zeros(8);

    struct Case {
        const char* label;
        std::vector<uint8_t> table;
        const char* reason;
    } cases[] = {
        {"shared subdirectories", shared.b, "twice"},
        {"data beyond the file's size", oversized.b, "larger than the file"},
    };
    for (const Case& c : cases) {
        std::vector<PeResource> resources;
        std::string error;
        EXPECT_FALSE(standin::readPeResources(peImageWithResources(c.table), &resources, &error)) << c.label;
        EXPECT_TRUE(resources.empty()) << c.label;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.label << ": " << error;
    }

    // The same shapes without sharing read as they are.
    Bytes plain;
    directory(plain, 1, 0x80000000u | 24);
    directory(plain, 1, 0x80000000u | 48);
    directory(plain, 1, 72);
    plain.u32(0x1000).u32(8).zeros(8);
    std::vector<PeResource> resources;
    std::string error;
    ASSERT_TRUE(standin::readPeResources(peImageWithResources(plain.b), &resources, &error)) << error;
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].type.id, 1);
    EXPECT_EQ(resources[0].data.size(), 8u);
}

TEST(Pipl, RefusesCountsAndLengthsPastTheEnd) {
    std::vector<uint8_t> good = piplOf({{"kind", Bytes().code("8BFM").b}, {"name", Bytes().counted("Abc").b}});
    standin::Pipl pipl;
    std::string error;
    ASSERT_TRUE(standin::parsePipl(good, &pipl, &error)) << error;
    ASSERT_EQ(pipl.properties.size(), 2u);
    EXPECT_EQ(pipl.properties[1].offset, 30u);
    EXPECT_EQ(pipl.properties[1].data.size(), 4u);

    std::vector<uint8_t> moreCounted = good;
    moreCounted[6] = 3;
    EXPECT_FALSE(standin::parsePipl(moreCounted, &pipl, &error));
    std::vector<uint8_t> tooLong = good;
    tooLong[30 + 12] = 5;  // the last property claims one byte more than there is
    EXPECT_FALSE(standin::parsePipl(tooLong, &pipl, &error));
    EXPECT_NE(error.find("name"), std::string::npos) << error;
    EXPECT_FALSE(standin::parsePipl(good.data(), 9, &pipl, &error));

    // A last property of odd length without its fill still reads.
    std::vector<uint8_t> unpadded = piplOf({{"name", Bytes().counted("Ab").b}});
    unpadded.pop_back();
    ASSERT_TRUE(standin::parsePipl(unpadded, &pipl, &error)) << error;
    EXPECT_EQ(pipl.properties[0].data, (std::vector<uint8_t>{2, 'A', 'b'}));
}

}  // namespace
