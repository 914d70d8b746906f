// wispmarble.exe's dialog and About commands under Wine, with a person's clicks and keys sent
// from this process to the windows of the command's own.
#include <gtest/gtest.h>
#include <stdio.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resources/ResourceIds.h"
#include "standin/PluginLoader.h"
#include "tests/wine/RealModule.h"

namespace {

std::string directoryOfThisProgram() { return standin::executableDirectory(); }

std::string scratchPath(const std::string& name) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    return std::string(temp) + "wisp-cli-dialog-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

std::vector<char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// wispmarble.exe with `arguments`, started and left running.
struct Command {
    PROCESS_INFORMATION process = {};
    bool started = false;

    explicit Command(const std::string& arguments) {
        std::string exe = directoryOfThisProgram() + "wispmarble.exe";
        std::string line = "\"" + exe + "\" " + arguments;
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        started = CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &process);
    }
    ~Command() {
        if (!started) return;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    // The exit status, or -1 when it has not ended within the time.
    int wait(DWORD milliseconds = 20000) {
        if (WaitForSingleObject(process.hProcess, milliseconds) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        return (int)code;
    }
    bool ended() const { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }
    // For a failure message: how the command ended, if it has.
    std::string ending() const {
        DWORD code = 0;
        if (!ended() || !GetExitCodeProcess(process.hProcess, &code)) return "";
        char text[64];
        snprintf(text, sizeof text, " (wispmarble.exe ended with status 0x%lX)", (unsigned long)code);
        return text;
    }
};

struct Found {
    DWORD processId;
    bool about;  // the About box (a dialog with control 1001), else the parameter dialog
    HWND window;
};

BOOL CALLBACK findDialogOf(HWND window, LPARAM data) {
    Found* f = reinterpret_cast<Found*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char name[32] = {};
    GetClassNameA(window, name, sizeof name);
    if (owner != f->processId || strcmp(name, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
    char title[64] = {};
    GetWindowTextA(window, title, sizeof title);
    bool about = GetDlgItem(window, IDC_ABOUT_TEXT) != nullptr;
    if (about == f->about && (about || strcmp(title, PLUGIN_NAME " " PLUGIN_VERSION_TEXT) == 0)) {
        f->window = window;
        return FALSE;
    }
    return TRUE;
}

// The command's dialog once it shows; null when the command ends without one, or after 30 s.
HWND waitForDialog(const Command& command, bool about) {
    Found f = {command.process.dwProcessId, about, nullptr};
    for (int i = 0; i < 3000 && !f.window; ++i) {
        EnumWindows(findDialogOf, reinterpret_cast<LPARAM>(&f));
        if (!f.window && WaitForSingleObject(command.process.hProcess, 10) == WAIT_OBJECT_0) break;
    }
    return f.window;
}

std::string controlText(HWND dialog, int id) {
    char text[256] = {};
    SendMessageA(GetDlgItem(dialog, id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

void typeOver(HWND dialog, int id, const std::string& keys) {
    HWND edit = GetDlgItem(dialog, id);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    for (char c : keys) SendMessageA(edit, WM_CHAR, (WPARAM)(unsigned char)c, 1);
}

const std::string kCanvas = "render --width 64 --height 48 --fg #203040 --bg #f0e0d0 --x 5 --scale 3.5";

TEST(CliDialog, OkFiltersWithWhatTheDialogShows) {
    std::string viaDialog = scratchPath("dialog.raw"), direct = scratchPath("direct.raw");
    Command command(kCanvas + " --dialog -o " + viaDialog);
    ASSERT_TRUE(command.started);
    HWND dialog = waitForDialog(command, false);
    ASSERT_NE(dialog, nullptr) << "no dialog came up" << command.ending();
    EXPECT_EQ(controlText(dialog, IDC_X_EDIT), "5") << "the flags' values open the dialog";
    EXPECT_EQ(controlText(dialog, IDC_SCALE_EDIT), "3.50");
    typeOver(dialog, IDC_X_EDIT, "42");
    EXPECT_EQ(controlText(dialog, IDC_X_EDIT), "42");
    SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    EXPECT_EQ(command.wait(), 0);

    Command plain(kCanvas + " --x 42 -o " + direct);
    EXPECT_EQ(plain.wait(), 0);
    std::vector<char> a = fileBytes(viaDialog), b = fileBytes(direct);
    EXPECT_EQ(a.size(), 64u * 48u * 3u);
    EXPECT_TRUE(a == b) << "the dialog's run and a run with the same values differ";
    DeleteFileA(viaDialog.c_str());
    DeleteFileA(direct.c_str());
}

TEST(CliDialog, CancelWritesNothing) {
    std::string out = scratchPath("cancelled.raw");
    Command command(kCanvas + " --dialog -o " + out);
    ASSERT_TRUE(command.started);
    HWND dialog = waitForDialog(command, false);
    ASSERT_NE(dialog, nullptr) << "no dialog came up" << command.ending();
    SendMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    EXPECT_EQ(command.wait(), 130);
    EXPECT_FALSE(fileExists(out));
}

TEST(CliDialog, AboutShowsTheBoxUntilAClick) {
    Command command("about");
    ASSERT_TRUE(command.started);
    HWND box = waitForDialog(command, true);
    ASSERT_NE(box, nullptr) << "no About box came up" << command.ending();
    EXPECT_EQ(controlText(box, IDC_ABOUT_TEXT).substr(0, 22), "WispMarbleCloud\n\n1.0.3");
    PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(command.wait(500), -1) << "Esc's command left it open";
    PostMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    EXPECT_EQ(command.wait(), 0);
}

}  // namespace
