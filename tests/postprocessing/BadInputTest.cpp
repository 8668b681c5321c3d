// Bad profiles, resources and quality settings: one line naming the file and the field, the rest goes on.
#include "PostProcessFixture.h"

#include <korel/scene/Scene.h>

namespace pp_test {
namespace {

// Each test replaces resource files with broken ones through Files(), then checks the logged line
// and that rendering or loading goes on as far as it can.
class BadInputTest : public PostProcessTest {
protected:
    // A resources folder with the stack's shaders and these extra files.
    void Files(const std::map<std::string, std::string>& files)
    {
        namespace fs = std::filesystem;
        fs::path dir = TempDir() / "Resources";
        fs::create_directories(dir);
        // The stock resources are copied first and the extra files written afterwards, so an entry
        // with the same name as a stock file replaces it.
        fs::copy(DemoResourcesFolder(), dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        for (auto& [name, text] : files) {
            fs::create_directories((dir / name).parent_path());
            std::ofstream(dir / name) << text;
        }
        // Loaded assets are dropped before the folder is set, so that a path used by an earlier
        // case is read again from the new file.
        Resources::UnloadAll();
        Resources::SetFolder(dir.string());
        m_dir = dir.string();
    }
    // Error lines name the file by its full path, so expected texts are built with this.
    std::string Path(const std::string& name) const { return (std::filesystem::path(m_dir) / name).string(); }

    // The camera still renders: the picture's centre is its clear colour.
    void ExpectPicture(Ref<PostProcessProfile> profile, Ref<PostProcessResources> resources = {})
    {
        // Empty references are allowed: without a profile no volume is made, and without resources
        // the layer keeps its own. The pixel (16, 16) is the middle of the 32 × 32 target, and the
        // tolerance is two 8-bit steps.
        auto rt = Target(32, 32);
        Camera* cam = MakeCamera("Cam", rt.get(), {0.4f, 0.5f, 0.6f, 1});
        auto* layer = AddLayer(cam);
        if (resources) layer->SetPostProcessResources(resources);
        if (profile) GlobalVolume(profile);
        RunFrames(1);
        EXPECT_RGB(rt->ReadPixel(16, 16), Color(0.4f, 0.5f, 0.6f), 2.0f / 255.0f);
    }

private:
    std::string m_dir;
};

// Errors fall into two groups. A file that is not JSON or lacks the settings array yields no
// profile at all; a fault inside one effect drops that effect and keeps the rest, so two settings
// with one unknown effect leave a count of 1. The value 1e39 is valid JSON but exceeds the largest
// float, about 3.4e38.
TEST_F(BadInputTest, Profiles)
{
    struct Case {
        const char* name;
        std::string text;
        std::string line;  // the error line, after "post-processing profile '<path>'"
        bool loads;
        size_t effects;
    } cases[] = {
        {"not JSON", "{\"settings\": [", ": not valid JSON", false, 0},
        {"no settings", "{\"effects\": []}", ": settings: expected an array of effect settings", false, 0},
        {"unknown effect", R"({"settings": [{"effect": "Korel/Bloom"}, {"effect": "Korel/Vignette", "enabled": true}]})",
         ": settings[0].effect: unknown effect 'Korel/Bloom'; the effect is left out", true, 1},
        {"unknown parameter",
         R"({"settings": [{"effect": "Korel/Vignette", "parameters": {"radius": 2}}, {"effect": "Custom/CommonEffect"}]})",
         ": settings[0].parameters.radius: unknown parameter of 'Korel/Vignette'; the effect is left out", true, 1},
        {"wrong type", R"({"settings": [{"effect": "Korel/Vignette", "parameters": {"intensity": "high"}}]})",
         ": settings[0].parameters.intensity: expected a number; the effect 'Korel/Vignette' is left out", true, 0},
        {"beyond a float", R"({"settings": [{"effect": "Korel/Vignette", "parameters": {"intensity": 1e39}}]})",
         ": settings[0].parameters.intensity: expected a number within the range of a float; the effect 'Korel/Vignette' is left out",
         true, 0},
        {"nested too deep", "{\"settings\": " + std::string(300, '[') + std::string(300, ']') + "}", ": not valid JSON", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Files({{"Profiles/Bad.profile", c.text}});
        log->Clear();
        auto profile = PostProcessProfile::Load("Profiles/Bad");
        // Counted before rendering, so messages logged while drawing cannot affect the result.
        EXPECT_EQ(log->entries().size(), 1u);
        // A parse error goes on with the parser's own words.
        const std::string expected = "post-processing profile '" + Path("Profiles/Bad.profile") + "'" + c.line;
        const std::string got = log->entries().empty() ? "" : log->entries()[0].text;
        // For parse errors the text after the prefix is the parser's and is not fixed, so the line
        // need only start with the expected part. The other cases must match in full.
        EXPECT_TRUE(c.line == ": not valid JSON" ? got.rfind(expected + ": ", 0) == 0 : got == expected) << got;
        EXPECT_EQ(profile.alive(), c.loads);
        if (profile) {
            EXPECT_EQ(profile->settings.size(), c.effects);
        }
        ExpectPicture(profile);
        Restart();
    }
}

// The counterpart to the bad files: a valid one must load silently and take effect. The filter (1,
// 0, 1) multiplies the clear colour (0.4, 0.5, 0.6) to (0.4, 0, 0.6).
TEST_F(BadInputTest, ValidProfileFileApplies)
{
    Files({{"Profiles/Good.profile",
            R"({"settings": [{"effect": "Korel/ColorAdjustments", "enabled": true, "parameters": {"colorFilter": [1, 0, 1]}}]})"}});
    auto profile = PostProcessProfile::Load("Profiles/Good");
    ASSERT_TRUE(profile.alive());
    EXPECT_TRUE(log->entries().empty());
    auto rt = Target(16, 16);
    AddLayer(MakeCamera("Cam", rt.get(), {0.4f, 0.5f, 0.6f, 1}));
    GlobalVolume(profile);
    RunFrames(1);
    EXPECT_RGB(rt->ReadPixel(8, 8), Color(0.4f, 0.0f, 0.6f), 2.0f / 255.0f);
}

TEST_F(BadInputTest, ResourcesWithAMissingShader)
{
    // Overwrites the stock resources asset with one in which a single shader name is wrong. The
    // wrong one is left empty and the others still load.
    Files({{"SceneProfile/PostProcessResources.asset",
            R"({"shaders": {"copyStd": "PostProcessing/CopyStd", "uber": "PostProcessing/NoSuchUber", "colorGhost": "PostProcessing/ColorGhost"}})"}});
    log->Clear();
    auto res = Resources::Load<PostProcessResources>("SceneProfile/PostProcessResources");
    ASSERT_TRUE(res.alive());
    EXPECT_TRUE(log->Contains("post-processing resources '" + Path("SceneProfile/PostProcessResources.asset") +
                              "': shaders.uber: shader 'PostProcessing/NoSuchUber' not found; left out"))
        << log->Texts().size();
    EXPECT_FALSE(res->shaders.uber.alive());
    EXPECT_TRUE(res->shaders.copyStd.alive());
    // The built-in effects are left out; the picture still arrives.
    ExpectPicture(VignetteProfile(1.0f), res);
}

// A list holds layer numbers or names, each setting one bit, while a bare number is the mask
// itself. So [8] gives 256, but 6 gives layers 1 and 2. The value 4294967295 has all 32 bits set,
// which is −1 as a signed int.
TEST_F(BadInputTest, SceneLayerMasks)
{
    auto scene = [](const std::string& mask) {
        return R"({"objects":[{"name":"Cam","components":[{"type":"Camera","fields":{}},
            {"type":"PostProcessLayer","fields":{"volumeLayer":)" + mask + "}}]}]}";
    };
    struct Case {
        const char* stored;
        int mask;
    };
    for (const Case& c : {Case{"[8]", 1 << 8}, Case{R"(["Water", 0])", (1 << 4) | 1}, Case{"4294967295", -1}, Case{"6", 6}}) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(SceneManager::LoadSceneFromText("S", scene(c.stored), LoadSceneMode::Single));
        EXPECT_EQ(GameObject::Find("Cam")->GetComponent<PostProcessLayer>()->volumeLayer, c.mask);
    }
    // A layer number past an integer is not cut down to one of the 32 layers.
    for (const char* bad : {"[4294967299]", "[32]", R"(["Nowhere"])", "[1e20]"}) {
        SCOPED_TRACE(bad);
        log->Clear();
        EXPECT_FALSE(SceneManager::LoadSceneFromText("Bad", scene(bad), LoadSceneMode::Single));
        EXPECT_TRUE(log->ContainsPart("field 'volumeLayer'"));
        // A failed load must leave the scene loaded before it active.
        EXPECT_EQ(SceneManager::GetActiveScene().name(), "S");
    }
}

// After Configure the last level in the list is the current one, so the expected index is the
// count minus one. A level without antiAliasing counts as 0. A bad level is dropped alone, whereas
// a value that is not a list falls back to the single level "Default".
TEST_F(BadInputTest, QualityLevels)
{
    struct Case {
        const char* name;
        nlohmann::json settings;
        std::vector<std::string> names;
        int antiAliasing;
        std::string line;
    } cases[] = {
        {"none", nlohmann::json::object(), {"Default"}, 0, ""},
        {"two levels", nlohmann::json::parse(R"({"qualityLevels": [{"name": "Low"}, {"name": "High", "antiAliasing": 4}]})"),
         {"Low", "High"}, 4, ""},
        {"not a list", nlohmann::json::parse(R"({"qualityLevels": 3})"), {"Default"}, 0,
         "settings.json: qualityLevels: expected an array of levels"},
        {"bad count", nlohmann::json::parse(R"({"qualityLevels": [{"name": "Low"}, {"name": "High", "antiAliasing": 3}]})"),
         {"Low"}, 0, "settings.json: qualityLevels[1].antiAliasing: expected 0, 2, 4 or 8; the level is left out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->Clear();
        QualitySettings::Configure(c.settings);
        EXPECT_EQ(QualitySettings::names(), c.names);
        EXPECT_EQ(QualitySettings::GetQualityLevel(), int(c.names.size()) - 1);
        EXPECT_EQ(QualitySettings::antiAliasing(), c.antiAliasing);
        if (c.line.empty())
            EXPECT_TRUE(log->entries().empty());
        else
            EXPECT_TRUE(log->Contains(c.line));
    }
    // The last case left just "Low", so index 5 is out of range. The call logs a message and the
    // current level stays 0.
    QualitySettings::SetQualityLevel(5);
    EXPECT_TRUE(log->ContainsPart("no quality level 5"));
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
}

}  // namespace
}  // namespace pp_test
