// The parameter dialog of the real module under Wine, driven as a person would: typing into
// the edit boxes, moving the sliders, pressing the zoom buttons, dragging the preview, and
// ending with OK, Cancel, Esc or the close box.
#include <gtest/gtest.h>
#include <math.h>

#include "resources/ResourceIds.h"
#include "tests/common/CaseNames.h"
#include "tests/wine/DialogTesting.h"
#include "tests/wine/ScriptedUser.h"

namespace {

using namespace wisptest;
using Step = ScriptedUser::Step;

// Runs the filter from the parameters selector on while `steps` play; the run's result.
int16 runWithUser(standin::Host& host, std::vector<Step> steps) {
    ScriptedUser user(std::move(steps));
    int16 result = host.run(true);
    EXPECT_TRUE(user.finished()) << "the dialog ended before the scripted user was done";
    return result;
}

Step waitForDialog(HWND* dialog) {
    return [dialog] { return (*dialog = findParameterDialog()) != nullptr; };
}

Step pressButton(HWND* dialog, int id) {
    return [dialog, id] {
        click(*dialog, id);
        return true;
    };
}

// The value of the parameter that an edit box sets, as a double.
double parameterOf(const NoiseParameters& p, int editId) {
    switch (editId) {
        case IDC_SCALE_EDIT: return p.scale;
        case IDC_LACUNARITY_EDIT: return p.lacunarity;
        case IDC_GAIN_EDIT: return p.gain;
        case IDC_OCTAVES_EDIT: return p.octaves;
        case IDC_X_EDIT: return p.x;
        case IDC_Y_EDIT: return p.y;
        default: return p.z;
    }
}

int sliderOf(int editId) {
    switch (editId) {
        case IDC_SCALE_EDIT: return IDC_SCALE_SLIDER;
        case IDC_LACUNARITY_EDIT: return IDC_LACUNARITY_SLIDER;
        case IDC_GAIN_EDIT: return IDC_GAIN_SLIDER;
        case IDC_OCTAVES_EDIT: return IDC_OCTAVES_SLIDER;
        case IDC_X_EDIT: return IDC_X_SLIDER;
        case IDC_Y_EDIT: return IDC_Y_SLIDER;
        default: return IDC_Z_SLIDER;
    }
}

// A parameter's value after the dialog wrote it: hundredths as the dialog stores them.
double hundredths(int position) { return (float)(position / 100.0); }

const standin::HostLog::Display& lastDisplay(standin::Host& host) { return host.log().displays.back(); }

// The image place that preview pixel (row, column) of a display shows (coordinateImage).
Place shownAt(const standin::HostLog::Display& d, int row, int column) {
    return placeOf(d.pixels.data() + (size_t)row * d.map.rowBytes + (size_t)column * d.map.colBytes);
}

// ---- Typing into the edit boxes ----

struct Keys {
    enum Kind { type, paste, leave } kind;
    std::string text;   // typed or pasted
    std::string shows;  // the box's text afterwards
    double value;       // the parameter afterwards
    bool renders;       // whether the preview was rendered and drawn again
};

struct EditCase {
    const char* name;
    int edit;
    int startPosition;  // the slider is put there first
    std::vector<Keys> keys;
};

const Keys::Kind kType = Keys::type, kPaste = Keys::paste, kLeave = Keys::leave;

const EditCase kEditCases[] = {
    {"a lone minus waits; -5 is taken when the 5 arrives",
     IDC_X_EDIT,
     7,
     {{kType, "-", "-", 7, false}, {kType, "5", "-5", -5, true}}},
    {"12 typed into octaves shows as 10 at once",
     IDC_OCTAVES_EDIT,
     5,
     {{kType, "1", "1", 1, true}, {kType, "2", "10", 10, true}}},
    {"3 over the scale gives 3.00; 3.00.5 waits until the focus leaves",
     IDC_SCALE_EDIT,
     250,
     {{kType, "3", "3.00", 3, true}, {kType, ".5", "3.00.5", 3, false}, {kLeave, "", "3.00", 3, true}}},
    {"3.001 leaves the hundredths alone and stays as typed",
     IDC_SCALE_EDIT,
     250,
     {{kType, "3", "3.00", 3, true}, {kType, "1", "3.001", 3, false}}},
    {"2.5 pasted whole gives 2.50", IDC_SCALE_EDIT, 700, {{kPaste, "2.5", "2.50", 2.5, true}}},
    {"an emptied offset box waits, then leaving it gives 0",
     IDC_X_EDIT,
     300,
     {{kType, "\b", "", 300, false}, {kLeave, "", "0", 0, true}}},
    {"an emptied scale box gives the slider's lowest, 1.00",
     IDC_SCALE_EDIT,
     500,
     {{kType, "\b", "", 5, false}, {kLeave, "", "1.00", 1, true}}},
    {"an emptied fractal dimension box gives 0.00",
     IDC_LACUNARITY_EDIT,
     250,
     {{kType, "\b", "", 2.5, false}, {kLeave, "", "0.00", 0, true}}},
    {"only 7 characters are read: 00000005 is 0", IDC_OCTAVES_EDIT, 5, {{kPaste, "00000005", "0", 0, true}}},
    {"only 7 characters are read: 0000002.5 is 2.00",
     IDC_LACUNARITY_EDIT,
     400,
     {{kPaste, "0000002.5", "2.00", 2, true}}},
    {"0.555 rounds to the nearest hundredth", IDC_GAIN_EDIT, 10, {{kPaste, "0.555", "0.56", hundredths(56), true}}},
    {"0.554 rounds down", IDC_GAIN_EDIT, 10, {{kPaste, "0.554", "0.55", hundredths(55), true}}},
    {"1500 clamps to 1000", IDC_Z_EDIT, 0, {{kPaste, "1500", "1000", 1000, true}}},
    {"-1500 clamps to -1000", IDC_Y_EDIT, 0, {{kPaste, "-1500", "-1000", -1000, true}}},
    {"text that is no number counts as 0", IDC_X_EDIT, 20, {{kPaste, "abc", "0", 0, true}}},
    {"a huge real reaches the top of the slider", IDC_SCALE_EDIT, 500, {{kPaste, "1e30", "10.00", 10, true}}},
    {"the same value again changes nothing", IDC_Z_EDIT, 40, {{kPaste, "40", "40", 40, false}}},
    {"leaving a box with its own value renders again", IDC_Z_EDIT, 40, {{kLeave, "", "40", 40, true}}},
};

TEST(ParameterDialog, EditBoxesFollowEveryChange) {
    standin::Host host(pluginEntry(), coordinateImage(64, 48), standin::HostConfig());
    HWND dialog = nullptr;
    std::vector<Step> steps = {waitForDialog(&dialog)};
    for (const EditCase& c : kEditCases) {
        steps.push_back([&dialog, &host, &c] {
            SCOPED_TRACE(c.name);
            // A fresh start: the slider dragged to the case's position, the box's text selected.
            dragSlider(dialog, sliderOf(c.edit), c.startPosition);
            focus(dialog, c.edit);
            selectAll(dialog, c.edit);
            paintNow(dialog);
            for (const Keys& k : c.keys) {
                SCOPED_TRACE(k.text);
                size_t drawn = host.log().displays.size();
                if (k.kind == Keys::type) type(dialog, c.edit, k.text);
                if (k.kind == Keys::paste) paste(dialog, c.edit, k.text);
                if (k.kind == Keys::leave) focus(dialog, IDC_ZOOM_IN);
                paintNow(dialog);
                EXPECT_EQ(itemText(dialog, c.edit), k.shows);
                EXPECT_EQ(parameterOf(*parameterBlock(host), c.edit), k.value);
                EXPECT_EQ(host.log().displays.size() > drawn, k.renders);
                if (k.renders) {
                    DWORD start = 0, end = 0;
                    SendDlgItemMessageA(dialog, c.edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
                    EXPECT_EQ(start, k.shows.size()) << "caret at the end";
                    EXPECT_EQ(end, k.shows.size());
                }
            }
            return true;
        });
    }
    steps.push_back(pressButton(&dialog, IDOK));
    EXPECT_EQ(runWithUser(host, steps), noErr);
}

// ---- Sliders ----

struct SliderCase {
    int slider, edit, position;
    const char* shows;
    double value;
};

const SliderCase kSliderCases[] = {
    {IDC_SCALE_SLIDER, IDC_SCALE_EDIT, 725, "7.25", hundredths(725)},
    {IDC_X_SLIDER, IDC_X_EDIT, -250, "-250", -250},
    {IDC_Y_SLIDER, IDC_Y_EDIT, 1000, "1000", 1000},
    {IDC_Z_SLIDER, IDC_Z_EDIT, -1000, "-1000", -1000},
    {IDC_OCTAVES_SLIDER, IDC_OCTAVES_EDIT, 3, "3", 3},
    {IDC_LACUNARITY_SLIDER, IDC_LACUNARITY_EDIT, 499, "4.99", hundredths(499)},
    {IDC_GAIN_SLIDER, IDC_GAIN_EDIT, 1, "0.01", hundredths(1)},
};

TEST(ParameterDialog, SlidersWriteTheBlockAndTheBoxes) {
    standin::Host host(pluginEntry(), coordinateImage(64, 48), standin::HostConfig());
    HWND dialog = nullptr;
    NoiseParameters atOk = {};
    EXPECT_EQ(runWithUser(host, {waitForDialog(&dialog),
                                 [&] {
                                     for (const SliderCase& c : kSliderCases) {
                                         SCOPED_TRACE(c.shows);
                                         size_t drawn = host.log().displays.size();
                                         dragSlider(dialog, c.slider, c.position);
                                         paintNow(dialog);
                                         EXPECT_EQ(itemText(dialog, c.edit), c.shows);
                                         EXPECT_EQ(parameterOf(*parameterBlock(host), c.edit), c.value);
                                         EXPECT_GT(host.log().displays.size(), drawn);
                                         // Let go where it is: no change, no render.
                                         drawn = host.log().displays.size();
                                         dragSlider(dialog, c.slider, c.position);
                                         paintNow(dialog);
                                         EXPECT_EQ(host.log().displays.size(), drawn);
                                     }
                                     // The arrow key moves the thumb by one; the trackbar tells the dialog.
                                     HWND gain = GetDlgItem(dialog, IDC_GAIN_SLIDER);
                                     SetFocus(gain);
                                     SendMessageA(gain, WM_KEYDOWN, VK_RIGHT, 0);
                                     SendMessageA(gain, WM_KEYUP, VK_RIGHT, 0);
                                     EXPECT_EQ(itemText(dialog, IDC_GAIN_EDIT), "0.02");
                                     atOk = *parameterBlock(host);
                                     return true;
                                 },
                                 pressButton(&dialog, IDOK)}),
              noErr);
    EXPECT_EQ(memcmp(parameterBlock(host), &atOk, sizeof atOk), 0);
    EXPECT_EQ(parameterBlock(host)->gain, (float)0.02);
}

// ---- Opening, OK, Cancel, Esc and the close box ----

// Out of every slider's range or off the hundredths, as a host's scripting may play back.
const NoiseParameters kWild = parameters(12.0f, 2.555f, -0.3f, 20, -5000, 1234, 7);

TEST(ParameterDialog, OpeningSnapsTheBlockAndOkKeepsIt) {
    standin::Host host(pluginEntry(), coordinateImage(64, 48), standin::HostConfig());
    giveParameters(host, kWild);
    HWND dialog = nullptr;
    std::vector<std::string> texts;
    EXPECT_EQ(runWithUser(host, {waitForDialog(&dialog),
                                 [&] {
                                     for (int id : {IDC_SCALE_EDIT, IDC_LACUNARITY_EDIT, IDC_GAIN_EDIT,
                                                    IDC_OCTAVES_EDIT, IDC_X_EDIT, IDC_Y_EDIT, IDC_Z_EDIT})
                                         texts.push_back(itemText(dialog, id));
                                     return true;
                                 },
                                 pressButton(&dialog, IDOK)}),
              noErr);
    // 2.555f x 100 is 255.5 in single precision: + 0.5 gives 256.
    EXPECT_EQ(texts, (std::vector<std::string>{"10.00", "2.56", "0.00", "10", "-1000", "1000", "7"}));
    NoiseParameters snapped = parameters(10.0f, hundredths(256), 0.0f, 10, -1000, 1000, 7);
    EXPECT_EQ(memcmp(parameterBlock(host), &snapped, sizeof snapped), 0);
}

enum class Ending { cancelButton, escapeInEmptiedBox, closeBoxInLoneMinus };

const char* endingName(Ending ending) {
    switch (ending) {
        case Ending::cancelButton: return "CancelButton";
        case Ending::escapeInEmptiedBox: return "EscapeInEmptiedBox";
        case Ending::closeBoxInLoneMinus: return "CloseBoxInLoneMinus";
    }
    return "Unknown";
}

void PrintTo(Ending ending, std::ostream* os) { *os << endingName(ending); }

class DialogEnding : public testing::TestWithParam<Ending> {};

// Whatever the user did, the 20 bytes are those from before the dialog, unsnapped, also when
// the focus leaves an edit box with pending text while the dialog closes.
TEST_P(DialogEnding, RestoresTheWholeBlock) {
    standin::Image image = coordinateImage(64, 48);
    standin::Host host(pluginEntry(), image, standin::HostConfig());
    giveParameters(host, kWild);
    HWND dialog = nullptr;
    Ending ending = GetParam();
    int16 result = runWithUser(host, {waitForDialog(&dialog), [&] {
                                          dragSlider(dialog, IDC_SCALE_SLIDER, 333);
                                          dragSlider(dialog, IDC_Z_SLIDER, -20);
                                          selectAll(dialog, IDC_GAIN_EDIT);
                                          paste(dialog, IDC_GAIN_EDIT, "0.75");
                                          click(dialog, IDC_ZOOM_OUT);
                                          selectAll(dialog, IDC_X_EDIT);
                                          if (ending == Ending::cancelButton) click(dialog, IDCANCEL);
                                          if (ending == Ending::escapeInEmptiedBox) {
                                              type(dialog, IDC_X_EDIT, "\b");
                                              PostMessageA(GetDlgItem(dialog, IDC_X_EDIT), WM_KEYDOWN, VK_ESCAPE,
                                                           0x00010001);
                                          }
                                          if (ending == Ending::closeBoxInLoneMinus) {
                                              type(dialog, IDC_X_EDIT, "-");
                                              PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                                          }
                                          return true;
                                      }});
    EXPECT_EQ(result, userCanceledErr);
    EXPECT_EQ(memcmp(parameterBlock(host), &kWild, sizeof kWild), 0);
    const FilterRecord* r = host.record();
    for (const Rect& rect : {r->inRect, r->outRect, r->maskRect}) {
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.bottom, 0);
        EXPECT_EQ(rect.right, 0);
    }
    EXPECT_EQ(host.image().pixels, image.pixels);
}

INSTANTIATE_TEST_SUITE_P(Endings, DialogEnding,
                         testing::Values(Ending::cancelButton, Ending::escapeInEmptiedBox, Ending::closeBoxInLoneMinus),
                         [](const testing::TestParamInfo<Ending>& info) {
                             return std::string(endingName(info.param));
                         });

// With the same parameters, colours and an offset filter rectangle, the confirmed dialog and a
// run without it write the same pixels; after the dialog start relies on the whole-image request.
TEST(ParameterDialog, ConfirmedDialogRendersAsARunWithoutIt) {
    standin::HostConfig config;
    config.useFilterRect = true;
    config.filterRect = Rect{10, 20, 110, 220};
    config.foreground = PSRGBColor{65535, 0, 0};
    config.background = PSRGBColor{0, 0, 65535};
    standin::Image original = coordinateImage(300, 200);

    standin::Host withDialog(pluginEntry(), original, config);
    HWND dialog = nullptr;
    EXPECT_EQ(runWithUser(withDialog, {waitForDialog(&dialog),
                                       [&] {
                                           dragSlider(dialog, IDC_SCALE_SLIDER, 325);
                                           selectAll(dialog, IDC_X_EDIT);
                                           paste(dialog, IDC_X_EDIT, "37");
                                           selectAll(dialog, IDC_Y_EDIT);
                                           paste(dialog, IDC_Y_EDIT, "-12");
                                           dragSlider(dialog, IDC_OCTAVES_SLIDER, 3);
                                           return true;
                                       },
                                       pressButton(&dialog, IDOK)}),
              noErr);
    const std::vector<Rect>& requests = withDialog.log().inRequests;
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().bottom, 200);
    EXPECT_EQ(requests.back().right, 300);
    NoiseParameters chosen = *parameterBlock(withDialog);
    EXPECT_EQ(chosen.scale, hundredths(325));
    EXPECT_EQ(chosen.x, 37);
    EXPECT_EQ(chosen.y, -12);
    EXPECT_EQ(chosen.octaves, 3);

    standin::Host direct(pluginEntry(), original, config);
    giveParameters(direct, chosen);
    EXPECT_EQ(direct.run(false), noErr);
    ASSERT_FALSE(direct.log().inRequests.empty());
    EXPECT_EQ(direct.log().inRequests.back().top, 10);
    EXPECT_EQ(direct.log().inRequests.back().left, 20);
    EXPECT_TRUE(direct.log().displays.empty());

    EXPECT_EQ(withDialog.image().pixels, direct.image().pixels);
    EXPECT_NE(direct.image().pixels, original.pixels);
    EXPECT_EQ(direct.image().sample(5, 5, 0), original.sample(5, 5, 0)) << "outside the filter rectangle";
}

// A document wider than 16 bits: the preview holds the part around the filter rectangle that
// fits, and after OK the run asks for the rectangle in bands of its own; the bytes are those of
// the run without the dialog.
TEST(ParameterDialog, ConfirmedOnABigDocumentRendersAsARunWithoutIt) {
    HostWindow window;
    standin::HostConfig config = windowedConfig(window.handle);
    config.useFilterRect = true;
    config.useBigFilterRect = true;
    config.bigFilterRect = VRect{2, 1000, 30, 39000};
    const standin::Image original = standin::blankImage(40000, 32, 3, false, 1);
    standin::Host withDialog(pluginEntry(), original, config);
    giveParameters(withDialog, parameters(3.5f, 2.0f, 0.6f, 4, 11, 22, 33));
    HWND dialog = nullptr;
    EXPECT_EQ(runWithUser(withDialog, {waitForDialog(&dialog),
                                       [&] {
                                           paintNow(dialog);
                                           return true;
                                       },
                                       pressButton(&dialog, IDOK)}),
              noErr);
    ASSERT_TRUE(withDialog.record()->bigDocumentData);
    const std::vector<VRect>& requests = withDialog.log().inRequests32;
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.front().right - requests.front().left, 32767);  // the preview's part
    EXPECT_EQ(requests.back().left, 1000);                             // the run's band
    EXPECT_EQ(requests.back().right, 39000);
    EXPECT_FALSE(withDialog.log().displays.empty());

    standin::HostConfig plain = config;
    plain.draw = nullptr;
    standin::Host direct(pluginEntry(), original, plain);
    giveParameters(direct, *parameterBlock(withDialog));
    EXPECT_EQ(direct.run(false), noErr);
    EXPECT_EQ(withDialog.image().pixels, direct.image().pixels);
    EXPECT_NE(direct.image().pixels, original.pixels);
}

// ---- Zoom ----

TEST(ParameterDialog, ZoomButtonsStepTheLabelAndStopAtTheBound) {
    // A filter rectangle of 2 x 2 pixels at the corner: the preview opens on the corner and
    // shows the unfiltered image almost everywhere.
    standin::HostConfig config;
    config.useFilterRect = true;
    config.filterRect = Rect{0, 0, 2, 2};
    standin::Host host(pluginEntry(), coordinateImage(320, 240), config);
    HWND dialog = nullptr;
    std::vector<std::string> labels;
    int steppedOut = 0, bound = 0;
    auto label = [&] { return itemText(dialog, IDC_ZOOM_LABEL); };
    EXPECT_EQ(runWithUser(host, {waitForDialog(&dialog),
                                 [&] {
                                     paintNow(dialog);
                                     const standin::HostLog::Display& first = lastDisplay(host);
                                     int w = first.map.bounds.right, h = first.map.bounds.bottom;
                                     bound = 32767 / (w > h ? w : h);
                                     EXPECT_EQ(shownAt(first, 10, 7).row, 10);
                                     EXPECT_EQ(shownAt(first, 10, 7).column, 7);

                                     // "+" at step 1 does nothing at all.
                                     size_t drawn = host.log().displays.size();
                                     click(dialog, IDC_ZOOM_IN);
                                     paintNow(dialog);
                                     EXPECT_EQ(host.log().displays.size(), drawn);
                                     labels.push_back(label());

                                     click(dialog, IDC_ZOOM_OUT);
                                     paintNow(dialog);
                                     EXPECT_GT(host.log().displays.size(), drawn);
                                     // Every second pixel from the corner.
                                     EXPECT_EQ(shownAt(lastDisplay(host), 10, 7).row, 20);
                                     EXPECT_EQ(shownAt(lastDisplay(host), 10, 7).column, 14);
                                     labels.push_back(label());
                                     for (int i = 0; i < 4; ++i) {
                                         click(dialog, IDC_ZOOM_OUT);
                                         labels.push_back(label());
                                     }
                                     click(dialog, IDC_ZOOM_IN);
                                     labels.push_back(label());
                                     return true;
                                 },
                                 [&] {
                                     // From step 5 up to the bound every "-" renders; at the bound none does.
                                     int step = 5;
                                     while (step < bound + 3) {
                                         size_t drawn = host.log().displays.size();
                                         click(dialog, IDC_ZOOM_OUT);
                                         paintNow(dialog);
                                         if (host.log().displays.size() == drawn) break;
                                         ++steppedOut;
                                         ++step;
                                         if (step == 100 || step == 101) labels.push_back(label());
                                     }
                                     labels.push_back(label());
                                     size_t drawn = host.log().displays.size();
                                     click(dialog, IDC_ZOOM_OUT);
                                     paintNow(dialog);
                                     EXPECT_EQ(host.log().displays.size(), drawn) << "at the bound";
                                     click(dialog, IDC_ZOOM_IN);
                                     paintNow(dialog);
                                     EXPECT_GT(host.log().displays.size(), drawn) << "back from the bound";
                                     return true;
                                 },
                                 pressButton(&dialog, IDOK)}),
              noErr);
    EXPECT_EQ(labels, (std::vector<std::string>{"100%", "50%", "33%", "25%", "20%", "16%", "20%", "1%", "0%", "0%"}));
    EXPECT_EQ(steppedOut, bound - 5);
    EXPECT_GT(bound, 101);
}

// ---- The preview control ----

TEST(PreviewControl, DragPansTheUnfilteredViewAndRendersAtTheRelease) {
    HostWindow window;
    standin::Host host(pluginEntry(), coordinateImage(400, 300), windowedConfig(window.handle));
    HWND dialog = nullptr, preview = nullptr;
    int w = 0, h = 0;
    Place shownAfterRelease = {0, 0};
    std::vector<uint8_t> filteredPreview;
    auto topLeft = [&] { return shownAt(lastDisplay(host), 0, 0); };
    EXPECT_EQ(
        runWithUser(host, {waitForDialog(&dialog),
                           [&] {
                               preview = GetDlgItem(dialog, IDC_PREVIEW);
                               paintNow(dialog);
                               const standin::HostLog::Display& first = lastDisplay(host);
                               w = first.map.bounds.right;
                               h = first.map.bounds.bottom;
                               RECT client;
                               GetClientRect(preview, &client);
                               EXPECT_EQ(w, client.right) << "the preview is the control's size";
                               EXPECT_EQ(h, client.bottom);

                               SendMessageA(preview, WM_SETCURSOR, (WPARAM)preview, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
                               EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZEALL));

                               // The press takes the capture and neither composes nor repaints.
                               size_t drawn = host.log().displays.size();
                               SendMessageA(preview, WM_LBUTTONDOWN, MK_LBUTTON, at(40, 40));
                               paintNow(dialog);
                               EXPECT_EQ(GetCapture(), preview);
                               EXPECT_EQ(host.log().displays.size(), drawn);

                               // The image follows the mouse; the view is the unfiltered image.
                               SendMessageA(preview, WM_MOUSEMOVE, MK_LBUTTON, at(30, 35));
                               paintNow(dialog);
                               EXPECT_EQ(topLeft().row, 150 + 5 - h / 2);
                               EXPECT_EQ(topLeft().column, 200 + 10 - w / 2);
                               EXPECT_EQ(shownAt(lastDisplay(host), h / 2, w / 2).row, 150 + 5 - h / 2 + h / 2);

                               // Outside the control: negative coordinates pan on.
                               SendMessageA(preview, WM_MOUSEMOVE, MK_LBUTTON, at(-20, -15));
                               paintNow(dialog);
                               EXPECT_EQ(topLeft().row, 150 + 55 - h / 2);
                               EXPECT_EQ(topLeft().column, 200 + 60 - w / 2);
                               shownAfterRelease = topLeft();

                               drawn = host.log().displays.size();
                               SendMessageA(preview, WM_LBUTTONUP, 0, at(-20, -15));
                               paintNow(dialog);
                               EXPECT_EQ(GetCapture(), nullptr);
                               EXPECT_GT(host.log().displays.size(), drawn);
                               const standin::HostLog::Display& rendered = lastDisplay(host);
                               EXPECT_EQ(rendered.pixels[0], rendered.pixels[1]) << "the filter's grey, not the image";
                               filteredPreview = rendered.pixels;

                               // A move without the button pressed does nothing.
                               drawn = host.log().displays.size();
                               SendMessageA(preview, WM_MOUSEMOVE, 0, at(5, 5));
                               paintNow(dialog);
                               EXPECT_EQ(host.log().displays.size(), drawn);

                               // A release without a press on the control still renders and repaints.
                               SendMessageA(preview, WM_LBUTTONUP, 0, at(5, 5));
                               paintNow(dialog);
                               EXPECT_EQ(host.log().displays.size(), drawn + 1);
                               EXPECT_EQ(lastDisplay(host).pixels, filteredPreview);
                               return true;
                           },
                           pressButton(&dialog, IDOK)}),
        noErr);

    // The released view shows what the run then put into the image at the same places.
    const standin::Image& out = host.image();
    int mismatches = 0;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            for (int k = 0; k < 3; ++k)
                if (filteredPreview[(size_t)i * w * 3 + j * 3 + k] !=
                    out.sample(shownAfterRelease.row + i, shownAfterRelease.column + j, k))
                    ++mismatches;
    EXPECT_EQ(mismatches, 0);
}

TEST(PreviewControl, PanningStopsFlushWithTheEdges) {
    standin::Host host(pluginEntry(), coordinateImage(400, 300), standin::HostConfig());
    HWND dialog = nullptr;
    std::vector<Place> corners;
    EXPECT_EQ(runWithUser(host, {waitForDialog(&dialog),
                                 [&] {
                                     HWND preview = GetDlgItem(dialog, IDC_PREVIEW);
                                     int w = 0, h = 0;
                                     paintNow(dialog);
                                     w = lastDisplay(host).map.bounds.right;
                                     h = lastDisplay(host).map.bounds.bottom;
                                     SendMessageA(preview, WM_LBUTTONDOWN, MK_LBUTTON, at(10, 10));
                                     SendMessageA(preview, WM_MOUSEMOVE, MK_LBUTTON, at(2000, 2000));
                                     paintNow(dialog);
                                     corners.push_back(shownAt(lastDisplay(host), 0, 0));
                                     SendMessageA(preview, WM_MOUSEMOVE, MK_LBUTTON, at(-3000, -3000));
                                     paintNow(dialog);
                                     corners.push_back(shownAt(lastDisplay(host), h - 1, w - 1));
                                     SendMessageA(preview, WM_LBUTTONUP, 0, at(-3000, -3000));
                                     return true;
                                 },
                                 pressButton(&dialog, IDOK)}),
              noErr);
    ASSERT_EQ(corners.size(), 2u);
    EXPECT_EQ(corners[0].row, 0);
    EXPECT_EQ(corners[0].column, 0);
    EXPECT_EQ(corners[1].row, 299);
    EXPECT_EQ(corners[1].column, 399);
}

// ---- What displayPixels gets ----

struct MapCase {
    const char* name;
    int colourPlanes, bytesPerSample;
    bool alpha;
    standin::TransparencyLayout layout;
    bool floating;
    int32 imageMode;  // of the map
    int channels;     // bytes a preview pixel
    int mask;         // 0 none, 1 the preview mask, 2 the pixels' last byte
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

const MapCase kMapCases[] = {
    {"gray8", 1, 1, false, standin::TransparencyLayout::inPlanes, false, plugInModeGrayScale, 1, 0},
    {"gray16 as grayscale", 1, 2, false, standin::TransparencyLayout::inPlanes, false, plugInModeGrayScale, 1, 0},
    {"rgb48 as RGB", 3, 2, false, standin::TransparencyLayout::inPlanes, false, plugInModeRGBColor, 3, 0},
    {"floating selection: the preview mask", 3, 1, false, standin::TransparencyLayout::inPlanes, true,
     plugInModeRGBColor, 3, 1},
    {"layer, transparency behind the planes", 3, 1, true, standin::TransparencyLayout::behindPlanes, false,
     plugInModeRGBColor, 4, 2},
    {"layer, transparency among the planes", 3, 1, true, standin::TransparencyLayout::inPlanes, false,
     plugInModeRGBColor, 4, 2},
};

class PreviewPixelMap : public testing::TestWithParam<MapCase> {};

TEST_P(PreviewPixelMap, IsHandedToTheHostAsTheModeWants) {
    const MapCase& c = GetParam();
    standin::HostConfig config;
    config.isFloating = c.floating;
    config.transparency = c.layout;
    standin::Host host(pluginEntry(), standin::blankImage(50, 40, c.colourPlanes, c.alpha, c.bytesPerSample), config);
    HWND dialog = nullptr;
    RECT client = {};
    EXPECT_EQ(runWithUser(host, {waitForDialog(&dialog),
                                 [&] {
                                     paintNow(dialog);
                                     GetClientRect(GetDlgItem(dialog, IDC_PREVIEW), &client);
                                     return true;
                                 },
                                 pressButton(&dialog, IDOK)}),
              noErr);
    ASSERT_FALSE(host.log().displays.empty());
    const standin::HostLog::Display& d = lastDisplay(host);
    int w = client.right, h = client.bottom;
    EXPECT_EQ(d.map.version, 1);
    EXPECT_EQ(d.map.bounds.top, 0);
    EXPECT_EQ(d.map.bounds.left, 0);
    EXPECT_EQ(d.map.bounds.bottom, h);
    EXPECT_EQ(d.map.bounds.right, w);
    EXPECT_EQ(memcmp(&d.source, &d.map.bounds, sizeof d.source), 0);
    EXPECT_EQ(d.row, 0);
    EXPECT_EQ(d.column, 0);
    EXPECT_EQ(d.map.imageMode, c.imageMode);
    EXPECT_EQ(d.map.rowBytes, c.channels * w);
    EXPECT_EQ(d.map.colBytes, c.channels);
    EXPECT_EQ(d.map.planeBytes, 1);
    EXPECT_EQ(d.hasMask, c.mask != 0);
    if (c.mask == 1) {
        EXPECT_EQ(d.mask.rowBytes, w);
        EXPECT_EQ(d.mask.colBytes, 1);
        EXPECT_NE(d.mask.maskData, d.map.baseAddr);
    }
    if (c.mask == 2) {
        EXPECT_EQ(d.mask.rowBytes, c.channels * w);
        EXPECT_EQ(d.mask.colBytes, c.channels);
        EXPECT_EQ(d.mask.maskData, static_cast<uint8_t*>(d.map.baseAddr) + c.channels - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, PreviewPixelMap, testing::ValuesIn(kMapCases), casenames::ByName());

TEST(PreviewControl, HostWithoutDisplayPixelsStillRunsTheDialog) {
    standin::HostConfig config;
    config.offerDisplayPixels = false;
    standin::Host host(pluginEntry(), coordinateImage(64, 48), config);
    HWND dialog = nullptr;
    EXPECT_EQ(runWithUser(host, {waitForDialog(&dialog),
                                 [&] {
                                     dragSlider(dialog, IDC_X_SLIDER, 12);
                                     paintNow(dialog);
                                     return true;
                                 },
                                 pressButton(&dialog, IDOK)}),
              noErr);
    EXPECT_EQ(parameterBlock(host)->x, 12);
    EXPECT_TRUE(host.log().displays.empty());
}

// ---- Labels, placement and what a person sees ----

// The English template on this system, whose interface is not Japanese; display_test takes the
// Japanese one in a Japanese locale.
TEST(ParameterDialog, ShowsTheTextsOfTheInterfaceLanguageAndPreviewOverTheHostWindow) {
    HostWindow window;
    standin::Host host(pluginEntry(), coordinateImage(320, 240), windowedConfig(window.handle));
    HWND dialog = nullptr;
    std::vector<std::wstring> texts;
    RECT frame = {}, previewOnScreen = {};
    bool saved = false;
    std::vector<uint8_t> drawn, onScreen;
    EXPECT_EQ(runWithUser(host, {waitForDialog(&dialog),
                                 [&] {
                                     paintNow(dialog);
                                     for (int id : {IDC_SCALE_LABEL, IDC_OCTAVES_LABEL, IDC_LACUNARITY_LABEL,
                                                    IDC_GAIN_LABEL, IDCANCEL, IDC_OPTIONS_GROUP, IDC_X_LABEL})
                                         texts.push_back(windowTextW(GetDlgItem(dialog, id)));
                                     GetWindowRect(dialog, &frame);
                                     GetWindowRect(GetDlgItem(dialog, IDC_PREVIEW), &previewOnScreen);
                                     // Above the windows of other programs on the same display.
                                     SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0,
                                                  SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                                     paintNow(dialog);
                                     saved = saveScreenshot(dialog, directoryOfThisProgram() + "dialog.png");
                                     drawn = lastDisplay(host).pixels;
                                     onScreen = screenPixels(previewOnScreen);
                                     return true;
                                 },
                                 pressButton(&dialog, IDOK)}),
              noErr);
    if (PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE) {
        EXPECT_EQ(texts, (std::vector<std::wstring>{L"倍率", L"オクターブ", L"ﾌﾗｸﾀﾙ次元", L"ゲイン", L"ｷｬﾝｾﾙ",
                                                    L"オプション", L"XPos"}));
    } else {
        EXPECT_EQ(texts, (std::vector<std::wstring>{L"Scale", L"Octaves", L"Fractal dimension", L"Gain", L"Cancel",
                                                    L"Options", L"X"}));
    }
    EXPECT_TRUE(saved);
    EXPECT_EQ(onScreen, drawn) << "the host drew the preview into the control";

    // Over the host's client area: centred across less a caption button, a third down.
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    POINT client = {0, 0};
    ClientToScreen(reinterpret_cast<HWND>(window.handle), &client);
    EXPECT_EQ(frame.left, client.x + (kHostWidth - width) / 2 - GetSystemMetrics(SM_CXSIZE));
    EXPECT_EQ(frame.top, client.y + (kHostHeight - height) / 3);
}

// A host that gives no owner window (GIMP's PSPI): the dialog in the middle of the screen, and
// a user drives it as over a host window.
TEST(ParameterDialog, WithoutAnOwnerIsCentredOnTheScreenAndWorks) {
    standin::HostConfig config;
    config.profile = standin::findHostProfile("pspi");
    config.hostWindow = 1234;  // what the host had; the profile hands the plug-in none
    standin::Host host(pluginEntry(), coordinateImage(64, 48), config);
    HWND dialog = nullptr;
    RECT frame = {};
    EXPECT_EQ(runWithUser(host, {waitForDialog(&dialog),
                                 [&] {
                                     EXPECT_EQ(GetParent(dialog), nullptr);
                                     EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr);
                                     GetWindowRect(dialog, &frame);
                                     return true;
                                 },
                                 [&] {
                                     dragSlider(dialog, IDC_OCTAVES_SLIDER, 3);
                                     return true;
                                 },
                                 pressButton(&dialog, IDOK)}),
              noErr);
    RECT area;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    EXPECT_EQ(frame.left, area.left + (area.right - area.left - width) / 2);
    EXPECT_EQ(frame.top, area.top + (area.bottom - area.top - height) / 2);
    EXPECT_EQ(parameterBlock(host)->octaves, 3);
    EXPECT_FALSE(host.log().displays.empty()) << "the preview was drawn";
}

TEST(ParameterDialog, HostWithoutAdvanceStateGetsTheWarningAndNoDialog) {
    standin::HostConfig config;
    config.offerAdvanceState = false;
    standin::Host host(pluginEntry(), coordinateImage(64, 48), config);
    bool sawDialog = false;
    std::string warning;
    ScriptedUser user({[&] {
        if (findParameterDialog()) sawDialog = true;
        HWND box = findMessageBox();
        if (!box) return false;
        warning = itemText(box, 0xFFFF);
        SendMessageA(box, WM_COMMAND, IDOK, 0);
        return true;
    }});
    EXPECT_EQ(host.run(true), userCanceledErr);
    EXPECT_TRUE(user.finished()) << "no warning box came up";
    EXPECT_FALSE(sawDialog);
    EXPECT_NE(warning.find("3.0"), std::string::npos) << warning;
    EXPECT_TRUE(host.log().displays.empty());
}

}  // namespace
