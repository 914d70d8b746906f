// The host matrix through the linked core: every profile of the stand-in host, every mode it
// offers, a host's whole life with the filter against Photoshop's bytes.
#include <gtest/gtest.h>

#include "render/WorkMemoryTesting.h"
#include "state/Globals.h"
#include "state/PlatformTesting.h"
#include "tests/common/CaseNames.h"
#include "tests/common/HostMatrix.h"

namespace {

wisptest::MatrixBuild nativeBuild() {
    wisptest::MatrixBuild build;
    build.module = [] { return standin::moduleControlFor(""); };
    build.pluginMemory = [] { return platformTestState()->liveAllocations + workMemoryTestState()->liveAllocations; };
    // The module's one block of globals outlives a host, as it does in a host process; the
    // module's unload takes it.
    build.afterLife = [] { leaveModule(); };
    build.dialogsShown = [] { return platformTestState()->dialogsShown; };
    build.otherWindows = [] { return platformTestState()->warningCount; };
    return build;
}

class HostMatrix : public testing::TestWithParam<const char*> {};

TEST_P(HostMatrix, EveryModeThroughAHostsLife) {
    platformTestState()->dialogConfirms = true;
    leaveModule();
    wisptest::checkHostProfile(nativeBuild(), *standin::findHostProfile(GetParam()));
    platformTestState()->dialogConfirms = false;
}

std::vector<const char*> profileNames() {
    int count = 0;
    const standin::HostProfile* profiles = standin::hostProfiles(&count);
    std::vector<const char*> names;
    for (int i = 0; i < count; ++i) names.push_back(profiles[i].name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Profiles, HostMatrix, testing::ValuesIn(profileNames()),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return casenames::identifierFrom(info.param);
                         });

}  // namespace
