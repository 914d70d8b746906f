// The About box of the real module under Wine: its text, its place over the host window, and
// what closes it (a click anywhere, the system's close) and what does not (Enter, Esc).
#include <gtest/gtest.h>

#include "resources/ResourceIds.h"
#include "tests/wine/DialogTesting.h"
#include "tests/wine/ScriptedUser.h"

namespace {

using namespace wisptest;
using Step = ScriptedUser::Step;

// Shows the About box through the about selector while `steps` play; the selector's result.
int16 aboutWithUser(standin::Host& host, std::vector<Step> steps) {
    ScriptedUser user(std::move(steps));
    int16 result = host.about();
    EXPECT_TRUE(user.finished()) << "the About box ended before the scripted user was done";
    return result;
}

Step waitForAboutBox(HWND* box) {
    return [box] { return (*box = findAboutBox()) != nullptr; };
}

// Waits a few ticks of the box's own message loop, so that posted keys are handled.
Step idle(int ticks) {
    auto left = std::make_shared<int>(ticks);
    return [left] { return --*left <= 0; };
}

// Above every other window on the display, which other test programs may share.
void raise(HWND window) { SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); }

// A press and release of the left button at a screen point, through the system's input queue:
// the window under the point gets it as a person's click would.
void clickOnScreen(POINT p) {
    SetCursorPos(p.x, p.y);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof(INPUT));
}

POINT centreOf(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

standin::Image smallImage() { return standin::blankImage(8, 8, 3, false, 1); }

TEST(AboutBox, ShowsNameVersionMakerAndDescriptionOverTheHostWindow) {
    HostWindow window;
    standin::Host host(pluginEntry(), smallImage(), windowedConfig(window.handle));
    HWND box = nullptr;
    std::string text;
    RECT frame = {};
    LONG style = 0;
    bool saved = false;
    EXPECT_EQ(aboutWithUser(host, {waitForAboutBox(&box),
                                   [&] {
                                       text = itemText(box, IDC_ABOUT_TEXT);
                                       GetWindowRect(box, &frame);
                                       style = GetWindowLongA(box, GWL_STYLE);
                                       raise(box);
                                       paintNow(box);
                                       saved = saveScreenshot(box, directoryOfThisProgram() + "about.png");
                                       SendMessageA(box, WM_CLOSE, 0, 0);
                                       return true;
                                   }}),
              noErr);
    EXPECT_EQ(text, "WispMarbleCloud\n\n1.0.3\n\n" PLUGIN_COPYRIGHT "\n\n" PLUGIN_DESCRIPTION);
    EXPECT_EQ(std::string(PLUGIN_DESCRIPTION).size(), 10u);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), 0);
    EXPECT_TRUE(saved);

    // Without a system menu the box sits two thirds of a caption button left of the centre.
    int b = GetSystemMetrics(SM_CXSIZE);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    POINT client = {0, 0};
    ClientToScreen(reinterpret_cast<HWND>(window.handle), &client);
    EXPECT_EQ(frame.left, client.x + (kHostWidth - width) / 2 - (b - b / 3));
    EXPECT_EQ(frame.top, client.y + (kHostHeight - height) / 3);
}

TEST(AboutBox, EnterAndEscLeaveItOpenAClickOnTheTextClosesIt) {
    HostWindow window;
    standin::Host host(pluginEntry(), smallImage(), windowedConfig(window.handle));
    HWND box = nullptr;
    bool openAfterKeys = false;
    EXPECT_EQ(aboutWithUser(host, {waitForAboutBox(&box),
                                   [&] {
                                       for (WPARAM key : {VK_ESCAPE, VK_RETURN}) {
                                           PostMessageA(box, WM_KEYDOWN, key, 1);
                                           PostMessageA(box, WM_KEYUP, key, 0xC0000001);
                                       }
                                       return true;
                                   },
                                   idle(5),
                                   [&] {
                                       openAfterKeys = IsWindow(box) && IsWindowVisible(box);
                                       raise(box);
                                       clickOnScreen(centreOf(GetDlgItem(box, IDC_ABOUT_TEXT)));
                                       return true;
                                   }}),
              noErr);
    EXPECT_TRUE(openAfterKeys);
    EXPECT_FALSE(IsWindow(box)) << "the click closed it";
}

// A host that gives no owner window (GIMP's PSPI): the box in the middle of the screen.
TEST(AboutBox, WithoutAHostWindowIsCentredOnTheScreenAndAClickClosesIt) {
    standin::HostConfig config;
    config.profile = standin::findHostProfile("pspi");
    config.hostWindow = 1234;  // what the host had; the profile hands the plug-in none
    standin::Host host(pluginEntry(), smallImage(), config);
    HWND box = nullptr;
    RECT frame = {};
    EXPECT_EQ(aboutWithUser(host, {waitForAboutBox(&box),
                                   [&] {
                                       EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
                                       GetWindowRect(box, &frame);
                                       raise(box);
                                       clickOnScreen(centreOf(GetDlgItem(box, IDC_ABOUT_TEXT)));
                                       return true;
                                   }}),
              noErr);
    EXPECT_FALSE(IsWindow(box)) << "the click closed it";
    RECT area;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    EXPECT_EQ(frame.left, area.left + (area.right - area.left - width) / 2);
    EXPECT_EQ(frame.top, area.top + (area.bottom - area.top - height) / 2);
    EXPECT_TRUE(host.log().displays.empty());
}

}  // namespace
