// The real module under Wine: the module entry identifies the host from the real executable's
// file name, and Fireworks keeps the globals in the host's handles or in PseudoHandles.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>

#include "standin/Host.h"
#include "standin/PluginLoader.h"
#include "tests/common/PointerCellHandles.h"
#include "tests/wine/RealModule.h"

namespace {

std::string directoryOfThisProgram() { return standin::executableDirectory(); }

// Copies the probe under `name` into a fresh folder, runs it and parses its key=value lines.
std::map<std::string, std::string> runProbeAs(const std::string& name, const std::string& suite = "full") {
    std::string dir = directoryOfThisProgram();
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string folder = std::string(temp) + "wisp-probe-" + std::to_string(GetCurrentProcessId()) + "-" + name + "-" +
                         suite;
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string exe = folder + "\\" + name;
    EXPECT_TRUE(CopyFileA((dir + "host_probe.exe").c_str(), exe.c_str(), FALSE)) << exe;

    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    CreatePipe(&readEnd, &writeEnd, &sa, 0);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    std::string command = "\"" + exe + "\" \"" + dir + "WispMarbleCloud.8bf\" " + suite;
    std::map<std::string, std::string> values;
    if (!CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "cannot start " << exe;
        return values;
    }
    CloseHandle(writeEnd);
    // The probe's few lines fit in the pipe: wait for it first, so that a probe that hangs is
    // ended instead of blocking the read.
    if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
        ADD_FAILURE() << exe << " did not end within 30 s";
    }
    DWORD status = 0;
    GetExitCodeProcess(pi.hProcess, &status);
    std::string output;
    char buffer[512];
    DWORD got;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got) output.append(buffer, got);
    EXPECT_EQ(status, 0u) << exe << " ended with status 0x" << std::hex << status << ": " << output;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(readEnd);
    DeleteFileA(exe.c_str());
    RemoveDirectoryA(folder.c_str());
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    EXPECT_FALSE(values.empty()) << output;
    return values;
}

TEST(ModuleEntry, IdentifiesTheHostFromTheRealExecutableName) {
    struct Case {
        const char* name;
        const char* slot;       // Fireworks: the globals live in a host handle, else the slot holds a token
        const char* wholeSize;  // Premiere: the module copies imageSize into wholeSize
    } cases[] = {
        {"Photoshp.exe", "token", "0,0"}, {"PHOTOSHP.exe", "token", "0,0"},       {"premiere.exe", "token", "8,16"},
        {"Premiere.exe", "token", "0,0"}, {"Fireworks.exe", "hosthandle", "0,0"}, {"fireworks.exe", "token", "0,0"},
        {"AfterFX.exe", "token", "0,0"},  {"wispmarble.exe", "token", "0,0"},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> v = runProbeAs(c.name);
        EXPECT_EQ(v["slot"], c.slot) << c.name;
        EXPECT_EQ(v["wholeSize"], c.wholeSize) << c.name;
        EXPECT_EQ(v["runs"], "0,0") << c.name;
        EXPECT_EQ(v["kept"], "1") << c.name;
    }
}

TEST(ModuleEntry, FireworksWorksWithAGoodAndWithEachBrokenHandleSuite) {
    struct Case {
        const char* suite;
        const char* slot;
    } cases[] = {{"full", "hosthandle"},
                 {"none", "pseudohandle"},
                 {"version2", "pseudohandle"},
                 {"sixProcs", "pseudohandle"},
                 {"noSetSize", "pseudohandle"}};
    for (const Case& c : cases) {
        std::map<std::string, std::string> v = runProbeAs("Fireworks.exe", c.suite);
        EXPECT_EQ(v["hostKind"], "1") << c.suite;
        EXPECT_EQ(v["slot"], c.slot) << c.suite;
        EXPECT_EQ(v["runs"], "0,0") << c.suite;
        EXPECT_EQ(v["kept"], "1") << c.suite;
    }
}

TEST(RealModule, AFullSequenceTwiceInARowKeepsTheParameterBlock) {
    const standin::LoadedPlugin& plugin = wisptest::realModule().plugin;
    EXPECT_EQ(plugin.entryName, "PluginMain");
    {
        standin::Host host(plugin.entry, standin::blankImage(32, 16, 3, false, 1), standin::HostConfig());
        ASSERT_EQ(host.run(false), noErr);
        Handle parameters = host.record()->parameters;
        ASSERT_NE(parameters, nullptr);
        float* block = reinterpret_cast<float*>(*parameters);
        EXPECT_EQ(block[0], 2.5f);
        block[0] = 7.25f;
        ASSERT_EQ(host.run(false), noErr);
        EXPECT_EQ(host.record()->parameters, parameters);
        EXPECT_EQ(reinterpret_cast<float*>(*host.record()->parameters)[0], 7.25f);
        std::vector<std::pair<int16, int16>> expected = {{2, 0}, {3, 0}, {4, 0}, {5, 0},
                                                         {2, 0}, {3, 0}, {4, 0}, {5, 0}};
        EXPECT_EQ(host.log().calls, expected);
    }
}

// The block the module leaves in `parameters`: a master record of the pointer and "OTOF" right
// behind it, 8 bytes on 32-bit and 12 on 64-bit, in locked global memory; one dereference gives
// the data.
TEST(RealModule, ParameterBlockIsAPseudoHandleOfPointerAndTag) {
    const standin::LoadedPlugin& plugin = wisptest::realModule().plugin;
    {
        standin::Host host(plugin.entry, standin::blankImage(8, 8, 3, false, 1), standin::HostConfig());
        ASSERT_EQ(host.run(false), noErr);
        Handle parameters = host.record()->parameters;
        ASSERT_NE(parameters, nullptr);
        const size_t expectedSize = sizeof(void*) == 8 ? 12 : 8;
        HGLOBAL master = GlobalHandle(parameters);
        ASSERT_NE(master, nullptr);
        EXPECT_EQ(GlobalSize(master), expectedSize);
        const char* bytes = reinterpret_cast<const char*>(parameters);
        void* data;
        memcpy(&data, bytes, sizeof data);
        EXPECT_EQ(data, *parameters);
        EXPECT_EQ(memcmp(bytes + sizeof(void*), "OTOF", 4), 0);
        HGLOBAL block = GlobalHandle(data);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(GlobalSize(block), 20u);
        EXPECT_EQ(reinterpret_cast<const float*>(data)[0], 2.5f);
    }
}

// A host whose master cells are heap blocks one pointer long: the module asks the host's suite
// their size (a short block goes back to it, a full one is kept) and never asks it about its own
// block, which it still recognises on the next call.
TEST(RealModule, HostCellsOfOnePointerAndTheModulesOwnBlock) {
    const standin::LoadedPlugin& plugin = wisptest::realModule().plugin;
    for (int32 size : {12, 20}) {
        SCOPED_TRACE(size);
        pointercells::queried().clear();  // addresses of earlier handles come round again
        standin::Host host(plugin.entry, standin::blankImage(8, 8, 3, false, 1), standin::HostConfig());
        host.record()->handleProcs = pointercells::suite();
        Handle kept = pointercells::newHandle(size);
        ASSERT_NE(kept, nullptr);
        host.record()->parameters = kept;
        ASSERT_EQ(host.call(filterSelectorParameters), noErr);
        EXPECT_EQ(pointercells::queried().count(kept), 1u);
        Handle now = host.record()->parameters;
        if (size == 20) {
            EXPECT_EQ(now, kept);
            host.record()->parameters = nullptr;
            pointercells::disposeHandle(kept);
        } else {
            EXPECT_FALSE(pointercells::isLive(kept)) << "the short block goes back to the host";
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(memcmp(reinterpret_cast<const char*>(now) + sizeof(void*), "OTOF", 4), 0);
            pointercells::queried().clear();  // the freed cell's address may be the new block's
            ASSERT_EQ(host.call(filterSelectorParameters), noErr);
            EXPECT_EQ(host.record()->parameters, now);
            EXPECT_EQ(pointercells::queried().count(now), 0u) << "the module's own block stays its own";
        }
    }
}

TEST(RealModule, SelectorsOutsideTheTableAreBadParameters) {
    const standin::LoadedPlugin& plugin = wisptest::realModule().plugin;
    {
        standin::Host host(plugin.entry, standin::blankImage(4, 4, 1, false, 1), standin::HostConfig());
        EXPECT_EQ(host.call(6), filterBadParameters);
        EXPECT_EQ(host.call(-1), filterBadParameters);
        EXPECT_NE(host.dataSlot(), 0);
    }
}

TEST(RealModule, LoaderRefusesAFileThatIsNotAFilter) {
    standin::LoadedPlugin plugin;
    std::string error;
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    EXPECT_FALSE(standin::loadPlugin(std::string(system) + "\\kernel32.dll", &plugin, &error));
    EXPECT_NE(error.find("PiPL"), std::string::npos) << error;
    EXPECT_FALSE(standin::loadPlugin(directoryOfThisProgram() + "missing.8bf", &plugin, &error));
}

}  // namespace
