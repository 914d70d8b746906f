// The real module, WispMarbleCloud.8bf beside the test program, loaded once through its PiPL
// as a host loads it. A test program that includes this checks before its first test that the
// module loaded and exports the entry point its PiPL names: otherwise no test runs (none calls
// an entry point that is not there) and the loader's message says why.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "standin/PluginLoader.h"

namespace wisptest {

struct RealModule {
    standin::LoadedPlugin plugin;
    std::string error;
    RealModule() {
        if (!standin::loadPlugin(standin::defaultPluginPath(), &plugin, &error)) plugin.entry = nullptr;
    }
    ~RealModule() { standin::unloadPlugin(&plugin); }
};

inline const RealModule& realModule() {
    static RealModule module;
    return module;
}

// The module's entry point; null only when the check below has failed the program.
inline PluginEntryProc realEntry() { return realModule().plugin.entry; }

class RealModuleCheck : public testing::Environment {
   public:
    void SetUp() override { ASSERT_NE(realEntry(), nullptr) << realModule().error; }
};

inline testing::Environment* const realModuleCheck = testing::AddGlobalTestEnvironment(new RealModuleCheck);

}  // namespace wisptest
