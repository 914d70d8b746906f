// The parameter dialog of the real module under Wine, driven as a person would.
#include <gtest/gtest.h>

#include "tests/wine/DialogTesting.h"
#include "tests/wine/ScriptedUser.h"

namespace {

using namespace wisptest;

TEST(ParameterDialog, Smoke) {
    HostWindow window;
    standin::Host host(pluginEntry(), coordinateImage(320, 240), windowedConfig(window.handle));
    HWND dialog = nullptr;
    std::wstring label;
    ScriptedUser user({
        [&] { return (dialog = findParameterDialog()) != nullptr; },
        [&] {
            paintNow(dialog);
            label = windowTextW(GetDlgItem(dialog, 1031));
            saveScreenshot(dialog, directoryOfThisProgram() + "dialog.png");
            click(dialog, IDOK);
            return true;
        },
    });
    EXPECT_EQ(host.run(true), 0);
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(label, L"\u500d\u7387");
    EXPECT_FALSE(host.log().displays.empty());
}

}  // namespace
