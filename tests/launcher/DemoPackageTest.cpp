#include "LauncherFixture.h"

#include <korel/platform/Digest.h>

using namespace launcher_test;
using Access = LoadDllAccess;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

nlohmann::json ReadJson(const fs::path& p)
{
    std::ifstream in(p);
    return nlohmann::json::parse(in);
}

}  // namespace

// The package the build made: every launch archive is where the full file map says, named by its MD5, behind
// prefix blocks, and holds what the launcher and the game start look up in it.
TEST_F(LauncherTest, DemoPackageDataRoot)
{
    fs::path root = fs::path(KOREL_DEMO_PACKAGE) / "StreamingAssets" / "dataroot";
    auto map = ReadJson(root / "6716fa86a8799c699e893b43a51d30e4.bytes");
    ASSERT_TRUE(map.is_object());
    struct Case {
        std::string key;
        std::string asset;
        bool scene;
    };
    const Case cases[] = {
        {"launchaotupdate", "AotUpdate.dll.bytes", false},
        {"launchupdate", "Assembly-CSharp.dll.bytes", false},
        {"launchassemble", "mscorlib.dll.bytes", false},
        {"launchmainscene", "MainScene", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::string logical = "launch/" + c.key + ".korel3d";
        ASSERT_TRUE(map.contains(logical));
        std::string mapped = map[logical].get<std::string>();
        auto bytes = Slurp(root / mapped);
        ASSERT_FALSE(bytes.empty());
        korel::Md5 md5;
        md5.Update(bytes.data(), bytes.size());
        EXPECT_EQ(korel::Md5::ToHex(md5.Final()) + ".korel3d", mapped);
        uint32_t offset = Access::DetectFile((root / mapped).string());
        EXPECT_GT(offset, 0u);
        auto bundle = korel::AssetBundle::LoadFromFile((root / mapped).string(), 0, offset);
        ASSERT_TRUE(bundle.alive());
        EXPECT_EQ(bundle->name(), c.key);
        if (c.scene)
            EXPECT_TRUE(bundle->LoadSceneText(c.asset).has_value());
        else
            EXPECT_TRUE(bundle->LoadTextAsset(c.asset).alive());
        if (c.key == "launchaotupdate") {
            EXPECT_EQ(Slurp(root / "launch" / "launchaotupdate.korel3d"), bytes);
            EXPECT_EQ(Slurp(root / "platformassets" / "android" / "launch" / "launchaotupdate.korel3d"), bytes);
        }
    }
    auto ver = ReadJson(root / "info" / "ver.json");
    EXPECT_EQ(ver.value("platform", ""), "android");
    EXPECT_FALSE(ver.value("logicVersion", "").empty());
    EXPECT_FALSE(ReadJson(root / "info" / "version_android.json").value("ResUrl", "").empty());
    EXPECT_EQ(ReadJson(root / "info" / "version.json"), ReadJson(root / "info" / "version_android.json"));
    // "MainScene" comes from its archive only.
    EXPECT_FALSE(fs::exists(fs::path(KOREL_DEMO_PACKAGE) / "Data" / "Scenes" / "MainScene.scene"));
    auto settings = ReadJson(fs::path(KOREL_DEMO_PACKAGE) / "Data" / "settings.json");
    ASSERT_TRUE(settings.contains("trustedModuleKeys"));
    EXPECT_EQ(settings["trustedModuleKeys"].size(), 1u);
}
