// The module's resources as the system's loader finds them, against what the stand-in's PE
// reader takes from the file beside this program.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "resources/ResourceIds.h"
#include "standin/PeResources.h"
#include "standin/PluginLoader.h"
#include "tests/wine/RealModule.h"

namespace {

const WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);

std::string modulePath() { return standin::defaultPluginPath(); }

class LoadedModule : public ::testing::Test {
   protected:
    void SetUp() override {
        path_ = modulePath();
        module_ = LoadLibraryExA(path_.c_str(), nullptr, 0);
        ASSERT_TRUE(module_) << "cannot load " << path_ << " (error " << GetLastError() << ")";
        std::string error;
        ASSERT_TRUE(standin::readPeResourcesFromFile(path_, &fromFile_, &error)) << error;
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }

    // The bytes the system's loader gives for a resource in Japanese; empty when it finds none.
    std::vector<uint8_t> loaded(const char* type, WORD id) {
        HRSRC found = FindResourceExA(module_, type, MAKEINTRESOURCEA(id), kJapanese);
        if (!found) return {};
        HGLOBAL handle = LoadResource(module_, found);
        const uint8_t* bytes = handle ? static_cast<const uint8_t*>(LockResource(handle)) : nullptr;
        if (!bytes) return {};
        return std::vector<uint8_t>(bytes, bytes + SizeofResource(module_, found));
    }

    std::string path_;
    HMODULE module_ = nullptr;
    std::vector<standin::PeResource> fromFile_;
};

TEST_F(LoadedModule, LoaderAndFileReaderGiveTheSameResources) {
    struct Case {
        const char* type;
        standin::ResourceName fileType;
        WORD id;
        size_t size;  // 0: not fixed here
    } cases[] = {
        {"PIPL", standin::ResourceName::fromText("PIPL"), IDR_PIPL, 1330},
        {"AETE", standin::ResourceName::fromText("AETE"), IDR_AETE, 243},
        {MAKEINTRESOURCEA(16), standin::ResourceName::fromId(16), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileType.describe());
        std::vector<uint8_t> bytes = loaded(c.type, c.id);
        ASSERT_FALSE(bytes.empty()) << "FindResourceExA found no resource in language 0x0411";
        if (c.size) {
            EXPECT_EQ(bytes.size(), c.size);
        }
        const standin::PeResource* r = standin::findResource(fromFile_, c.fileType, standin::ResourceName::fromId(c.id),
                                                             kJapanese);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->data, bytes);
        // The reader's address of the data is where the loader mapped it.
        HRSRC found = FindResourceExA(module_, c.type, MAKEINTRESOURCEA(c.id), kJapanese);
        const uint8_t* mapped = static_cast<const uint8_t*>(LockResource(LoadResource(module_, found)));
        EXPECT_EQ(mapped - reinterpret_cast<const uint8_t*>(module_), (ptrdiff_t)r->rva);
    }
}

// The warning loads its text through the module instance, with no language asked for.
TEST_F(LoadedModule, LoadStringFindsTheWarning) {
    char text[255] = {};
    int length = LoadStringA(module_, IDS_HOST_INSUFFICIENT, text, sizeof text);
    EXPECT_EQ(std::string(text, length > 0 ? length : 0), STR_HOST_INSUFFICIENT);
}

// The stand-in's loader lists the filter as a host does and calls what "wx86" names.
TEST_F(LoadedModule, PluginLoaderTakesItsFactsFromThePipl) {
    standin::LoadedPlugin plugin;
    std::string error;
    ASSERT_TRUE(standin::loadPlugin(path_, &plugin, &error)) << error;
    EXPECT_EQ(plugin.facts.name, "WispMarbleCloud...");
    EXPECT_EQ(plugin.facts.category, "VelmorPlug");
    EXPECT_EQ(plugin.entryName, "PluginMain");
    EXPECT_EQ(reinterpret_cast<void*>(plugin.entry), reinterpret_cast<void*>(GetProcAddress(module_, "PluginMain")));
    EXPECT_EQ(plugin.facts.enabledModes, (1u << plugInModeGrayScale) | (1u << plugInModeRGBColor) |
                                             (1u << plugInModeGray16) | (1u << plugInModeRGB48));
    EXPECT_EQ(plugin.pipl, loaded("PIPL", IDR_PIPL));
    standin::unloadPlugin(&plugin);
}

}  // namespace
