// The two dialog templates of the built module, read back from its file and taken apart:
// every style, position, size, id, class and text, in UTF-16 as the dialog manager reads them.
#include <gtest/gtest.h>
#include <strings.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resources/ResourceIds.h"
#include "standin/PeResources.h"

namespace {

using standin::PeResource;
using standin::ResourceName;

const char kModulePath[] = WISP_SOURCE_DIR "/build/win32/WispMarbleCloud.8bf";
const uint16_t kDialogType = 5;
const uint16_t kJapanese = 0x0411;
const uint16_t kEnglish = 0x0409;

// Window, dialog and control styles.
const uint32_t WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_CAPTION = 0x00C00000,
               WS_BORDER = 0x00800000, WS_SYSMENU = 0x00080000, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000;
const uint32_t DS_SETFONT = 0x40, DS_MODALFRAME = 0x80;
const uint32_t BS_PUSHBUTTON = 0, BS_DEFPUSHBUTTON = 1, BS_GROUPBOX = 7;
const uint32_t SS_LEFT = 0, SS_CENTER = 1, SS_BLACKFRAME = 7, SS_NOTIFY = 0x100, SS_CENTERIMAGE = 0x200;
const uint32_t ES_AUTOHSCROLL = 0x80;
const uint32_t TBS_HORZ = 0, TBS_NOTICKS = 0x10;
const uint32_t kChild = WS_CHILD | WS_VISIBLE;

// A name or ordinal of a template: 0xFFFF and a number, or a NUL-terminated UTF-16 string.
struct NameOrId {
    bool isId = false;
    uint16_t id = 0;
    std::u16string text;
};

struct Control {
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0;
    NameOrId windowClass, title;
};

struct Template {
    bool extended = false;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    NameOrId menu, windowClass;
    std::u16string title, font;
    uint16_t pointSize = 0, weight = 0;
    uint8_t italic = 0, charset = 0;
    std::vector<Control> controls;
};

// Reads a template; false when it runs past its end.
class TemplateReader {
   public:
    explicit TemplateReader(const std::vector<uint8_t>& data) : d_(data) {}

    bool read(Template* t) {
        uint16_t count = 0;
        t->extended = d_.size() >= 4 && u16At(0) == 1 && u16At(2) == 0xFFFF;
        if (t->extended) {
            at_ = 8;   // version, signature, help id
            at_ += 4;  // extended style
            t->style = u32();
        } else {
            t->style = u32();
            at_ += 4;
        }
        count = u16();
        t->x = (int16_t)u16();
        t->y = (int16_t)u16();
        t->cx = (int16_t)u16();
        t->cy = (int16_t)u16();
        t->menu = nameOrId();
        t->windowClass = nameOrId();
        t->title = text();
        if (t->style & DS_SETFONT) {
            t->pointSize = u16();
            if (t->extended) {
                t->weight = u16();
                t->italic = u8();
                t->charset = u8();
            }
            t->font = text();
        }
        for (uint16_t i = 0; i < count && ok_; ++i) {
            at_ = (at_ + 3) & ~(size_t)3;
            Control c;
            if (t->extended) at_ += 8;  // help id, extended style
            c.style = u32();
            if (!t->extended) at_ += 4;  // extended style
            c.x = (int16_t)u16();
            c.y = (int16_t)u16();
            c.cx = (int16_t)u16();
            c.cy = (int16_t)u16();
            c.id = t->extended ? u32() : u16();
            c.windowClass = nameOrId();
            c.title = nameOrId();
            at_ += u16();  // creation data
            t->controls.push_back(c);
        }
        return ok_ && at_ <= d_.size();
    }

   private:
    uint16_t u16At(size_t at) const { return (uint16_t)(d_[at] | d_[at + 1] << 8); }
    bool need(size_t n) {
        if (at_ + n > d_.size()) ok_ = false;
        return ok_;
    }
    uint8_t u8() { return need(1) ? d_[at_++] : 0; }
    uint16_t u16() {
        if (!need(2)) return 0;
        at_ += 2;
        return u16At(at_ - 2);
    }
    uint32_t u32() {
        uint32_t low = u16();
        return low | (uint32_t)u16() << 16;
    }
    std::u16string text() {
        std::u16string s;
        for (uint16_t c = u16(); c && ok_; c = u16()) s.push_back((char16_t)c);
        return s;
    }
    NameOrId nameOrId() {
        NameOrId n;
        if (need(2) && u16At(at_) == 0xFFFF) {
            at_ += 2;
            n.isId = true;
            n.id = u16();
        } else {
            n.text = text();
        }
        return n;
    }

    const std::vector<uint8_t>& d_;
    size_t at_ = 0;
    bool ok_ = true;
};

std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? (char)c : '?';
    return out;
}

// The predefined classes by their atoms, any other by its name in any letter case.
bool sameClass(const NameOrId& actual, const char* expected) {
    const struct {
        const char* name;
        uint16_t atom;
    } atoms[] = {{"Button", 0x80}, {"Edit", 0x81}, {"Static", 0x82}};
    bool named = !actual.isId && strcasecmp(narrow(actual.text).c_str(), expected) == 0;
    for (const auto& a : atoms)
        if (strcasecmp(a.name, expected) == 0) return named || (actual.isId && actual.id == a.atom);
    return named;
}

struct ExpectedControl {
    const char* kind;  // class
    uint32_t id;
    std::u16string text;
    int16_t x, y, cx, cy;
    uint32_t style;  // WS_CHILD and WS_VISIBLE included
};

const char kTrackbar[] = "msctls_trackbar32";
const uint32_t kSlider = kChild | TBS_HORZ | TBS_NOTICKS;
const uint32_t kEdit = kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
const uint32_t kLabel = kChild | SS_LEFT | WS_GROUP;

const ExpectedControl kParameterControls[] = {
    {"Button", 1, u"OK", 108, 7, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"Button", 2, u"ｷｬﾝｾﾙ", 108, 24, 50, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {"Button", 1009, u"オプション", 6, 80, 152, 150, kChild | BS_GROUPBOX},
    {"Static", 1031, u"倍率", 10, 93, 15, 8, kLabel},
    {kTrackbar, 1032, u"Slider1", 45, 90, 85, 15, kSlider},
    {"Edit", 1033, u"", 130, 91, 20, 12, kEdit},
    {"Static", 1013, u"XPos", 10, 113, 15, 8, kLabel},
    {kTrackbar, 1015, u"Slider1", 45, 110, 85, 15, kSlider},
    {"Edit", 1014, u"", 130, 111, 20, 12, kEdit},
    {"Static", 1016, u"YPos", 10, 133, 15, 8, kLabel},
    {kTrackbar, 1018, u"Slider1", 45, 130, 85, 15, kSlider},
    {"Edit", 1017, u"", 130, 131, 20, 12, kEdit},
    {"Static", 1019, u"ZPos", 10, 153, 15, 8, kLabel},
    {kTrackbar, 1021, u"Slider1", 45, 150, 85, 15, kSlider},
    {"Edit", 1020, u"", 130, 151, 20, 12, kEdit},
    {"Static", 1024, u"オクターブ", 10, 173, 30, 8, kLabel},
    {kTrackbar, 1022, u"Slider1", 45, 170, 85, 15, kSlider},
    {"Edit", 1023, u"", 130, 171, 20, 12, kEdit},
    {"Static", 1027, u"ﾌﾗｸﾀﾙ次元", 10, 193, 35, 8, kLabel},
    {kTrackbar, 1025, u"Slider1", 45, 190, 85, 15, kSlider},
    {"Edit", 1026, u"", 130, 191, 20, 12, kEdit},
    {"Static", 1030, u"ゲイン", 10, 213, 20, 8, kLabel},
    {kTrackbar, 1028, u"Slider1", 45, 210, 85, 15, kSlider},
    {"Edit", 1029, u"", 130, 211, 20, 12, kEdit},
    {"Static", 1007, u"", 7, 7, 64, 64, kChild | SS_BLACKFRAME | SS_NOTIFY},
    {"Button", 1002, u"+", 75, 10, 13, 15, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {"Button", 1003, u"-", 75, 55, 13, 15, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {"Static", 1008, u"100%", 72, 35, 20, 15, kChild | SS_CENTER | SS_CENTERIMAGE | WS_GROUP},
};

const ExpectedControl kAboutControls[] = {
    {"Static", 1001, u"", 7, 7, 148, 86, kChild | WS_GROUP | SS_CENTER},
};

void expectControls(const Template& t, const ExpectedControl* expected, size_t count) {
    ASSERT_EQ(t.controls.size(), count);
    for (size_t i = 0; i < count; ++i) {
        const Control& c = t.controls[i];
        const ExpectedControl& e = expected[i];
        SCOPED_TRACE("control " + std::to_string(e.id) + " (" + std::to_string(i) + " in the tab order)");
        EXPECT_EQ(c.id, e.id);
        EXPECT_TRUE(sameClass(c.windowClass, e.kind));
        EXPECT_FALSE(c.title.isId);
        EXPECT_TRUE(c.title.text == e.text) << narrow(c.title.text);
        EXPECT_EQ(c.x, e.x);
        EXPECT_EQ(c.y, e.y);
        EXPECT_EQ(c.cx, e.cx);
        EXPECT_EQ(c.cy, e.cy);
        EXPECT_EQ(c.style, e.style) << std::hex << c.style << " instead of " << e.style;
    }
}

class DialogTemplates : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        std::ifstream probe(kModulePath, std::ios::binary);
        if (!probe) {
            error_ = std::string(kModulePath) + " is missing: build the Win32 module first";
            return;
        }
        std::vector<uint8_t> image((std::istreambuf_iterator<char>(probe)), std::istreambuf_iterator<char>());
        loaded_ = standin::readPeResources(image, &resources_, &error_);
    }

    void SetUp() override { ASSERT_TRUE(loaded_) << error_; }

    Template dialog(uint16_t id, uint16_t language = kJapanese) {
        Template t;
        const PeResource* r = standin::findResource(resources_, ResourceName::fromId(kDialogType),
                                                    ResourceName::fromId(id), language);
        if (!r) {
            ADD_FAILURE() << "no dialog " << id << " in language " << std::hex << language;
            return t;
        }
        EXPECT_TRUE(TemplateReader(r->data).read(&t)) << "dialog " << id << " runs past its end";
        return t;
    }

    static std::vector<PeResource> resources_;
    static bool loaded_;
    static std::string error_;
};

std::vector<PeResource> DialogTemplates::resources_;
bool DialogTemplates::loaded_ = false;
std::string DialogTemplates::error_;

TEST_F(DialogTemplates, ParameterDialogIsAClassicTemplate) {
    Template t = dialog(IDD_PARAMETERS);
    EXPECT_FALSE(t.extended);
    EXPECT_EQ(t.style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.cx, 167);
    EXPECT_EQ(t.cy, 235);
    EXPECT_TRUE(!t.menu.isId && t.menu.text.empty());
    EXPECT_TRUE(!t.windowClass.isId && t.windowClass.text.empty());
    EXPECT_TRUE(t.title == u"ﾀﾞｲｱﾛｸﾞ") << narrow(t.title);
    EXPECT_EQ(t.pointSize, 9);
    EXPECT_TRUE(t.font == u"ＭＳ Ｐゴシック") << narrow(t.font);
    expectControls(t, kParameterControls, sizeof kParameterControls / sizeof kParameterControls[0]);
}

TEST_F(DialogTemplates, AboutBoxIsAnExtendedTemplateWithoutCaption) {
    Template t = dialog(IDD_ABOUT);
    EXPECT_TRUE(t.extended);
    EXPECT_EQ(t.style, WS_POPUP | DS_MODALFRAME | DS_SETFONT);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.cx, 162);
    EXPECT_EQ(t.cy, 100);
    EXPECT_TRUE(t.title.empty());
    EXPECT_EQ(t.pointSize, 9);
    EXPECT_EQ(t.weight, 400);
    EXPECT_EQ(t.italic, 0);
    EXPECT_EQ(t.charset, 1);
    EXPECT_TRUE(t.font == u"ＭＳ Ｐゴシック") << narrow(t.font);
    expectControls(t, kAboutControls, 1);
}

// The English versions: the same dialogs control for control (ids, classes, styles, tab order),
// with English texts in the system's dialog font and a layout of their own.
TEST_F(DialogTemplates, EnglishVersionsHaveTheSameControlsInEnglish) {
    const struct {
        uint16_t id;
        std::vector<std::u16string> texts;  // in template order
    } cases[] = {
        {IDD_PARAMETERS,
         {u"OK",
          u"Cancel",
          u"Options",
          u"Scale",
          u"Slider1",
          u"",
          u"X",
          u"Slider1",
          u"",
          u"Y",
          u"Slider1",
          u"",
          u"Z",
          u"Slider1",
          u"",
          u"Octaves",
          u"Slider1",
          u"",
          u"Fractal dimension",
          u"Slider1",
          u"",
          u"Gain",
          u"Slider1",
          u"",
          u"",
          u"+",
          u"-",
          u"100%"}},
        {IDD_ABOUT, {u""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("dialog " + std::to_string(c.id));
        Template japanese = dialog(c.id), english = dialog(c.id, kEnglish);
        EXPECT_EQ(english.extended, japanese.extended);
        EXPECT_EQ(english.style, japanese.style);
        EXPECT_EQ(english.pointSize, 8);
        EXPECT_TRUE(english.font == u"MS Shell Dlg") << narrow(english.font);
        if (english.extended) {
            EXPECT_EQ(english.weight, japanese.weight);
            EXPECT_EQ(english.charset, japanese.charset);
        }
        ASSERT_EQ(english.controls.size(), japanese.controls.size());
        ASSERT_EQ(english.controls.size(), c.texts.size());
        for (size_t i = 0; i < english.controls.size(); ++i) {
            const Control &e = english.controls[i], &j = japanese.controls[i];
            SCOPED_TRACE("control " + std::to_string(j.id));
            EXPECT_EQ(e.id, j.id);
            EXPECT_EQ(e.style, j.style);
            EXPECT_EQ(e.windowClass.isId, j.windowClass.isId);
            EXPECT_TRUE(e.windowClass.id == j.windowClass.id && e.windowClass.text == j.windowClass.text);
            EXPECT_TRUE(e.title.text == c.texts[i]) << narrow(e.title.text);
            // Inside the dialog.
            EXPECT_GE(e.x, 0);
            EXPECT_GE(e.y, 0);
            EXPECT_LE(e.x + e.cx, english.cx);
            EXPECT_LE(e.y + e.cy, english.cy);
        }
    }
    // The preview keeps its size in dialog units.
    Template english = dialog(IDD_PARAMETERS, kEnglish);
    EXPECT_EQ(english.controls[24].id, 1007u);
    EXPECT_EQ(english.controls[24].cx, 64);
    EXPECT_EQ(english.controls[24].cy, 64);
}

TEST_F(DialogTemplates, OnlyTheTwoDialogsInJapaneseAndEnglish) {
    std::vector<std::pair<uint16_t, uint16_t>> found;
    for (const PeResource& r : resources_)
        if (r.type.isId && r.type.id == kDialogType) found.push_back({r.name.id, r.language});
    EXPECT_EQ(
        found,
        (std::vector<std::pair<uint16_t, uint16_t>>{
            {IDD_ABOUT, kEnglish}, {IDD_ABOUT, kJapanese}, {IDD_PARAMETERS, kEnglish}, {IDD_PARAMETERS, kJapanese}}));
}

}  // namespace
