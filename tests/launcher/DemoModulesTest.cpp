// The demo's launcher-update module, loaded as the launcher loads it, running its start-up update against a
// remote folder on disk.
#include "support/Files.h"
#include "support/ModuleTest.h"

#include <korel/net/WebRequest.h>
#include <korel/platform/Digest.h>
#include <korel/runtime/Reflection.h>
#include <korel/scene/ComponentRegistry.h>
#include <korel/scene/Scene.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace korel;
using korel::test::Md5Of;
using korel::test::ModuleTest;
using korel::test::ReadFile;
using korel::test::WriteFile;
namespace fs = std::filesystem;

namespace {

constexpr BindingFlags kPublicStatic = BindingFlags::Public | BindingFlags::Static;

std::vector<uint8_t> DemoLibrary(const std::string& name)
{
    std::ifstream in(std::string(KOREL_TEST_BUILD_DIR) + "/demo/modules/lib/" + name + ".so", std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

using DemoLogic = ModuleTest;

// Scenes can name the logic module's component once the module is loaded.
TEST_F(DemoLogic, LoadingTheModuleRegistersItsComponent)
{
    const std::string scene = R"({"objects": [{"id": 1, "name": "Game",
        "components": [{"type": "GameMain", "fields": {"greeting": "hello from the logic module"}}]}]})";
    EXPECT_EQ(ComponentRegistry::Find("GameMain"), nullptr);
    EXPECT_FALSE(SceneManager::LoadSceneFromText("MainScene", scene, LoadSceneMode::Single));

    Assembly* logic = Assembly::Load(ModuleSignature::Sign(DemoLibrary("Assembly-CSharp"), secret));
    ASSERT_NE(logic, nullptr);
    EXPECT_EQ(logic->GetName(), "Assembly-CSharp");
    ASSERT_NE(ComponentRegistry::Find("GameMain"), nullptr);
    log->Clear();
    ASSERT_TRUE(SceneManager::LoadSceneFromText("MainScene", scene, LoadSceneMode::Single));
    RunFrames(1);
    EXPECT_TRUE(log->Contains("[GameMain] hello from the logic module"));
    EXPECT_EQ(logic->GetType("GameMain")->GetProperty("StartedCount", kPublicStatic)->GetValue().AsInteger(), 1);
}

class DemoAotUpdate : public ModuleTest {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        fs::path root = TempDir();
        streaming = root / "streaming";
        persistent = root / "persistent";
        remote = root / "remote";
        Application::SetStreamingAssetsPath(streaming.string());
        Application::SetPersistentDataPath(persistent.string());
        WriteFile(streaming / "dataroot" / "info" / "ver.json", R"({"platform": "android", "logicVersion": "1.0.0"})");
        WriteFile(streaming / "dataroot" / "info" / "version.json",
              R"({"ResUrl": ")" + net::FileUrl(remote.string()) + R"(/"})");
        WriteFile(streaming / "dataroot" / "6716fa86a8799c699e893b43a51d30e4.bytes",
              R"({"launch/launchassemble.korel3d": "aaa.korel3d", "launch/launchupdate.korel3d": "old.korel3d"})");

        Assembly* a = Assembly::Load(ModuleSignature::Sign(DemoLibrary("AotUpdate"), secret));
        ASSERT_NE(a, nullptr);
        type = a->GetType("AotUpdateBootstrap");
        ASSERT_NE(type, nullptr);
    }

    void Offer(const std::string& content, const std::string& md5)
    {
        WriteFile(remote / "1.0.0" / "launch" / "new.korel3d", content);
        WriteFile(remote / "1.0.0" / "startup.json", R"({"files": [{"path": "launch/launchupdate.korel3d",
            "name": "launch/new.korel3d", "md5": ")" + md5 + R"("}]})");
    }

    // One attempt, as the launcher makes it: a fresh instance, its routine to the end.
    void Attempt()
    {
        auto instance = type->CreateInstance();
        Routine r = type->GetMethod("Run", BindingFlags::Public | BindingFlags::Instance)->Invoke(instance).TakeRoutine();
        ASSERT_TRUE(r.valid());
        RoutineHandle h = Scheduler::Start(nullptr, std::move(r));
        for (int i = 0; i < 2000 && !h.done(); ++i) {
            RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(h.done());
    }
    bool Failed() { return type->GetProperty("HasStartupUpdateFailed", kPublicStatic)->GetValue().IsTrue(); }
    bool Downloaded() { return type->GetMethod("DidDownloadStartupUpdate", kPublicStatic)->Invoke(nullptr).IsTrue(); }
    fs::path Flag() const { return persistent / "AotUpdate" / "startup_update_failed.flag"; }
    nlohmann::json LaunchMap() const
    {
        return nlohmann::json::parse(ReadFile(persistent / "AotUpdate" / "launch_abmd5map.bytes"), nullptr, false);
    }

    fs::path streaming, persistent, remote;
    const Type* type = nullptr;
};

TEST_F(DemoAotUpdate, DownloadsTheListedFilesAndMapsThem)
{
    Offer("new archive", Md5Of("new archive"));
    Attempt();
    EXPECT_FALSE(Failed());
    EXPECT_TRUE(Downloaded());
    EXPECT_FALSE(fs::exists(Flag()));
    EXPECT_EQ(ReadFile(persistent / "AotUpdate" / "launch" / "new.korel3d"), "new archive");
    // A new launch map starts from the package's full map.
    nlohmann::json map = LaunchMap();
    EXPECT_EQ(map["launch/launchupdate.korel3d"], "launch/new.korel3d");
    EXPECT_EQ(map["launch/launchassemble.korel3d"], "aaa.korel3d");

    // The next run finds the file current: no download, nothing failed.
    Attempt();
    EXPECT_FALSE(Failed());
    EXPECT_FALSE(Downloaded());
}

TEST_F(DemoAotUpdate, AResourceUrlWithoutItsTrailingSlashStillReachesTheRemoteFolder)
{
    WriteFile(streaming / "dataroot" / "info" / "version.json", R"({"ResUrl": ")" + net::FileUrl(remote.string()) + R"("})");
    Offer("new archive", Md5Of("new archive"));
    Attempt();
    EXPECT_FALSE(Failed());
    EXPECT_TRUE(Downloaded());
    EXPECT_EQ(ReadFile(persistent / "AotUpdate" / "launch" / "new.korel3d"), "new archive");
}

TEST_F(DemoAotUpdate, ALaunchMapThatCannotBeWrittenOutFailsTheUpdate)
{
    // Writes to /dev/full succeed until the stream flushes its last bytes at the close.
    Offer("new archive", Md5Of("new archive"));
    fs::create_directories(persistent / "AotUpdate");
    fs::create_symlink("/dev/full", persistent / "AotUpdate" / "launch_abmd5map.bytes.tmp");
    Attempt();
    EXPECT_TRUE(Failed());
    EXPECT_TRUE(log->ContainsPart("[AotUpdate] start-up update failed: cannot write the launch map"));
    EXPECT_FALSE(fs::exists(persistent / "AotUpdate" / "launch_abmd5map.bytes"));
    EXPECT_FALSE(fs::is_symlink(persistent / "AotUpdate" / "launch_abmd5map.bytes"));
}

TEST_F(DemoAotUpdate, AMapThatLostItsEntryCountsAsAnUpdate)
{
    Offer("new archive", Md5Of("new archive"));
    Attempt();
    ASSERT_TRUE(Downloaded());
    // The launcher's self-update installs a map that knows nothing of the start-up files.
    WriteFile(persistent / "AotUpdate" / "launch_abmd5map.bytes", R"({"launch/launchupdate.korel3d": "old.korel3d"})");
    log->Clear();

    Attempt();
    EXPECT_FALSE(Failed());
    // Nothing is fetched again, but the launcher must load the mended map.
    EXPECT_FALSE(log->ContainsPart("[AotUpdate] downloaded "));
    EXPECT_TRUE(Downloaded());
    EXPECT_EQ(LaunchMap()["launch/launchupdate.korel3d"], "launch/new.korel3d");
}

TEST_F(DemoAotUpdate, FailuresStandWithTheFlagUntilReset)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"no list on the server", [&] { fs::remove_all(remote); }},
        {"a wrong digest", [&] { Offer("new archive", Md5Of("other content")); }},
        {"a listed file missing", [&] {
             Offer("x", Md5Of("x"));
             fs::remove(remote / "1.0.0" / "launch" / "new.korel3d");
         }},
        {"a name leading out of the patch root", [&] {
             WriteFile(remote / "1.0.0" / "startup.json",
                   R"({"files": [{"path": "launch/a.korel3d", "name": "../escape", "md5": ")" + Md5Of("x") + R"("}]})");
         }},
        {"a list that is no list", [&] { WriteFile(remote / "1.0.0" / "startup.json", "[1, 2]"); }},
        {"an entry nested too deeply", [&] {
             WriteFile(remote / "1.0.0" / "startup.json",
                   R"({"files": [)" + std::string(100000, '[') + std::string(100000, ']') + "]}");
         }},
        {"an entry too long to quote", [&] {
             WriteFile(remote / "1.0.0" / "startup.json",
                   R"({"files": [{"path": "", "name": ")" + std::string(100000, 'n') + R"(", "md5": "x"}]})");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        Attempt();
        EXPECT_TRUE(Failed());
        EXPECT_FALSE(Downloaded());
        EXPECT_TRUE(fs::exists(Flag()));
        EXPECT_FALSE(fs::exists(persistent / "AotUpdate" / "launch" / "new.korel3d"));
        EXPECT_FALSE(fs::exists(persistent / "escape"));
        EXPECT_TRUE(log->ContainsPart("[AotUpdate] start-up update failed: "));
        for (const auto& e : log->entries()) EXPECT_LT(e.text.size(), 600u) << e.text.substr(0, 100);
        type->GetMethod("ResetStartupUpdateFailure", kPublicStatic)->Invoke(nullptr);
        EXPECT_FALSE(Failed());
        EXPECT_FALSE(fs::exists(Flag()));
        log->Clear();
    }
}

}  // namespace
