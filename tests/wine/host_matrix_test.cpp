// The host matrix through the real module: every profile of the stand-in host, every mode it
// offers, a host's whole life with the filter against Photoshop's bytes. The module is loaded
// for each host's life (and again for each run of a host that unloads it); the 64-bit program
// places every block above 4 GB first, where a host that keeps 32 bits of the data slot loses
// the top half of a pointer. A user confirms each parameter dialog with OK as it appears;
// any other window counts against the plug-in.
#include <gtest/gtest.h>
#include <windows.h>

#include "standin/HostMemory.h"
#include "standin/PluginLoader.h"
#include "tests/common/CaseNames.h"
#include "tests/common/HostMatrix.h"

namespace {

int dialogsShown = 0, otherWindows = 0;

// Top-level windows of this thread as they are activated: the parameter dialog is confirmed,
// anything else (a message box) dismissed and counted.
LRESULT CALLBACK watchWindows(int code, WPARAM wParam, LPARAM lParam) {
    HWND window = reinterpret_cast<HWND>(wParam);
    // Wine reports the activation of no window as the dialog goes.
    if (code == HCBT_ACTIVATE && window) {
        char title[128] = {};
        GetWindowTextA(window, title, sizeof title);
        if (strncmp(title, "WispMarbleCloud", 15) == 0) {
            ++dialogsShown;
            PostMessageA(window, WM_COMMAND, IDOK, 0);
        } else {
            ++otherWindows;
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
            PostMessageA(window, WM_CLOSE, 0, 0);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Busy blocks of the process heap, where the module's global memory comes from.
long processHeapBlocks() {
    HANDLE heap = GetProcessHeap();
    long busy = 0;
    if (!HeapLock(heap)) return -1;
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heap, &entry))
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) ++busy;
    HeapUnlock(heap);
    return busy;
}

wisptest::MatrixBuild wineBuild() {
    wisptest::MatrixBuild build;
    build.module = [] { return standin::moduleControlFor(standin::defaultPluginPath()); };
    build.pluginMemory = processHeapBlocks;
    build.afterLife = [] {};
    build.dialogsShown = [] { return dialogsShown; };
    build.otherWindows = [] { return otherWindows; };
    // Wine's own caches (fonts, window classes) come from the same heap.
    build.cachesFill = true;
    return build;
}

class Environment : public testing::Environment {
   public:
    void SetUp() override {
        standin::LoadedPlugin plugin;
        std::string error;
        ASSERT_TRUE(standin::loadPlugin(standin::defaultPluginPath(), &plugin, &error)) << error;
        standin::unloadPlugin(&plugin);
#if defined(_WIN64)
        ASSERT_TRUE(standin::placeBlocksAbove4GB()) << "blocks still come from below 4 GB";
#endif
        hook_ = SetWindowsHookExA(WH_CBT, watchWindows, nullptr, GetCurrentThreadId());
        ASSERT_NE(hook_, nullptr);
        // A first life makes what Wine keeps afterwards (the module's imports, the dialog's
        // classes and fonts), so that the heap's count is steady from the first measured life on.
        bool leaked;
        int dialogs, windows;
        wisptest::matrixLife(wineBuild(), *standin::findHostProfile("photoshop"), wisptest::kMatrixModes[0], &leaked,
                             &dialogs, &windows);
    }
    void TearDown() override { UnhookWindowsHookEx(hook_); }

   private:
    HHOOK hook_ = nullptr;
};
testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

class HostMatrix : public testing::TestWithParam<const char*> {};

TEST_P(HostMatrix, EveryModeThroughAHostsLife) {
    wisptest::checkHostProfile(wineBuild(), *standin::findHostProfile(GetParam()));
}

std::vector<const char*> profileNames() {
    int count = 0;
    const standin::HostProfile* profiles = standin::hostProfiles(&count);
    std::vector<const char*> names;
    // The original host kinds other than Photoshop need a program of their name: the module entry
    // identifies them (tests/wine/module_entry_test.cpp).
    for (int i = 0; i < count; ++i)
        if (profiles[i].hostKind == 0 || profiles[i].hostKind == 3) names.push_back(profiles[i].name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Profiles, HostMatrix, testing::ValuesIn(profileNames()),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return casenames::identifierFrom(info.param);
                         });

}  // namespace
