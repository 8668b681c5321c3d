// The game start: metadata stages frame by frame, the logic module, the main scene and the deferred unload.
#include "GameStartFixture.h"

#include <korel/runtime/Metadata.h>
#include <korel/runtime/Reflection.h>
#include <korel/ui/Canvas.h>

using namespace korel;
using korel::test::LauncherModuleTest;

namespace {

constexpr const char* kStage1Unload = "[LoadDll] DeferredUnload stage1 (keep launchmainscene).";
constexpr const char* kStage2Unload = "[LoadDll] DeferredUnload stage2 (unload remaining).";

class GameStartTest : public LauncherModuleTest {
protected:
    void StoreAssemble()
    {
        std::vector<korelfs::PackEntry> entries;
        for (const auto& name : SupplementaryMetadata::HostModules())
            entries.push_back(Entry(name + ".bytes", SupplementaryMetadata::MakeImage(name)));
        LoadDll::StoreAssetBundle("launchassemble", Archive("launchassemble", entries));
    }
    void StoreUpdate(std::optional<std::vector<uint8_t>> logic)
    {
        std::vector<korelfs::PackEntry> entries = {Entry("other.txt", {'x'})};
        if (logic) entries.push_back(Entry("Assembly-CSharp.dll.bytes", *logic));
        LoadDll::StoreAssetBundle("launchupdate", Archive("launchupdate", entries));
    }
    // "MainScene" is found in this archive only.
    void StoreMainScene()
    {
        std::string scene = R"({"objects": [{"id": 1, "name": "FromArchive", "components": []}]})";
        korelfs::PackEntry entry{"MainScene", AssetBundle::EntryKind::Scene, std::vector<uint8_t>(scene.begin(), scene.end())};
        LoadDll::StoreAssetBundle("launchmainscene", Archive("launchmainscene", {entry}));
    }
    void StoreAll()
    {
        StoreAssemble();
        StoreUpdate(Signed("Logic"));
        StoreMainScene();
    }

    RoutineHandle StartGame()
    {
        launcher = MakeLauncher();
        return launcher->StartRoutine(LoadDllAccess::StartGameCoroutine(*launcher));
    }

    size_t MetadataLines() const
    {
        size_t n = 0;
            for (const auto& t : log->Texts())
            if (t.find("metadata") != std::string::npos || t.find("LoadMetadata:") != std::string::npos) ++n;
        return n;
    }

    bool SceneLoaded(const std::string& name) const
    {
        for (Scene* s : SceneManager::OpenScenes())
            if (s->name() == name) return true;
        return false;
    }

    // Frames run until `line` is logged; -1 when it is not within `limit`.
    int FramesUntil(const std::string& line, int limit = 200)
    {
        for (int i = 0; i <= limit; ++i) {
            if (log->Contains(line)) return i;
            RunFrames(1);
        }
        return -1;
    }

    LoadDll* launcher = nullptr;
};

TEST_F(GameStartTest, MetadataRegistersInSixFramesThenTheLogicModuleLoads)
{
    StoreAll();
    const auto& hosts = SupplementaryMetadata::HostModules();
    RunFrames(1);  // the clock is running
    RoutineHandle game = StartGame();

    // Frame of the start: the four essential images and the stage's line.
    EXPECT_EQ(SupplementaryMetadata::RegisteredCount(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(SupplementaryMetadata::IsRegistered(hosts[i])) << hosts[i];
    EXPECT_TRUE(log->Contains("[LoadDll] LoadMetadata:mscorlib.dll ret:OK cost:0.00ms"));
    EXPECT_TRUE(log->Contains("[LoadDll] Stage 1 (Essential) finished. Elapsed: 0.00ms"));
    EXPECT_LT(log->IndexOf("[LoadDll] Start loading supplementary metadata (Two-Stage)..."),
              log->IndexOf("[LoadDll] LoadMetadata:mscorlib.dll ret:OK cost:0.00ms"));

    // Then two a frame.
    for (size_t frame = 1; frame <= 4; ++frame) {
        RunFrames(1);
        EXPECT_EQ(SupplementaryMetadata::RegisteredCount(), 4 + 2 * frame) << "frame " << frame;
        EXPECT_TRUE(SupplementaryMetadata::IsRegistered(hosts[3 + 2 * frame])) << hosts[3 + 2 * frame];
        EXPECT_FALSE(LoadDllAccess::metadataLoaded());
        EXPECT_FALSE(log->Contains("Load Assembly-----Assembly-CSharp"));
    }
    EXPECT_TRUE(log->Contains("[LoadDll] LoadMetadata:wx-runtime.dll ret:OK cost:0.00ms"));

    // The sixth frame: the total (five frames of 1/60 s), the flag, and the game start goes on.
    RunFrames(1);
    EXPECT_TRUE(log->Contains("[LoadDll] All supplementary metadata loaded. Total Time: 83.33ms"));
    EXPECT_TRUE(LoadDllAccess::metadataLoaded());
    EXPECT_EQ(MetadataLines(), 14u);
    EXPECT_TRUE(log->Contains("Load Assembly-----Assembly-CSharp"));
    ASSERT_NE(LoadDll::CSharpAssembly, nullptr);
    EXPECT_EQ(LoadDll::CSharpAssembly->GetName(), "Assembly-CSharp");
    EXPECT_NE(LoadDll::CSharpAssembly->GetType("GameLogic"), nullptr);
    EXPECT_TRUE(log->ContainsPart("[qorv] LoadDLL#AssemblyAssetBundle:"));
    EXPECT_TRUE(log->Contains("load ab asset:launchmainscene ----launchmainscene"));
    EXPECT_TRUE(LoadDllAccess::pendingDeferredUnload(*launcher));
    EXPECT_TRUE(game.done());
    EXPECT_FALSE(log->ContainsPart("程序集缺失"));

    // A second game start in the same process registers nothing and writes no metadata line.
    log->Clear();
    RunFrames(1);
    size_t before = MetadataLines();
    RoutineHandle again = StartGame();
    RunFrames(1);
    EXPECT_TRUE(again.done());
    EXPECT_EQ(MetadataLines(), before);
    EXPECT_EQ(SupplementaryMetadata::RegisteredCount(), 12u);
}

TEST_F(GameStartTest, MainSceneThenTheTwoStageUnload)
{
    StoreAll();
    Time::SetTimeScale(0.0f);  // the unload waits real time, not game time
    RoutineHandle game = StartGame();
    ASSERT_EQ(FramesUntil("Load Assembly-----Assembly-CSharp"), 5);
    Assembly* logic = LoadDll::CSharpAssembly;
    Ref<AssetBundle> update = LoadDll::GetAssetBundle("launchupdate");
    Ref<AssetBundle> scene = LoadDll::GetAssetBundle("launchmainscene");

    // The main scene loads at the next frame's start; the launcher object outlives the launch scene.
    EXPECT_FALSE(SceneLoaded("MainScene"));
    RunFrames(1);
    ASSERT_TRUE(SceneLoaded("MainScene"));
    EXPECT_TRUE(launcherObject.alive());
    EXPECT_FALSE(LoadDllAccess::pendingDeferredUnload(*launcher));

    // Stage 1 two frames after the scene loaded.
    RunFrames(1);
    EXPECT_FALSE(log->Contains(kStage1Unload));
    RunFrames(1);
    EXPECT_TRUE(log->Contains(kStage1Unload));
    EXPECT_EQ(LoadDllAccess::registrySize(), 1u);
    EXPECT_TRUE(LoadDll::GetAssetBundle("launchmainscene").alive());
    EXPECT_FALSE(update.alive());
    EXPECT_FALSE(LoadDll::AssemblyAssetBundle.isSet());
    EXPECT_EQ(LoadDll::CSharpAssembly, logic);
    double stage1At = clock->Now();

    // Stage 2 after two more frames and then half a second of real time.
    int frames = FramesUntil(kStage2Unload);
    double waited = clock->Now() - stage1At;
    EXPECT_GE(waited, 2.0 / 60.0 + 0.5 - 1e-6);
    EXPECT_LE(waited, 2.0 / 60.0 + 0.5 + 1.5 / 60.0);
    EXPECT_GE(frames, 32);
    EXPECT_EQ(LoadDllAccess::registrySize(), 0u);
    EXPECT_FALSE(scene.alive());
    EXPECT_TRUE(SceneLoaded("MainScene"));  // the scene outlives its archive
    RunFrames(1);
    EXPECT_NE(GameObject::Find("FromArchive"), nullptr);
    EXPECT_FALSE(launcherObject.alive());
    EXPECT_EQ(LoadDll::CSharpAssembly, logic);
    EXPECT_EQ(SceneManager::SceneLoadedCount(), 0u);
    EXPECT_EQ(log->Count(kStage1Unload), 1u);
    EXPECT_EQ(log->Count(kStage2Unload), 1u);
}

TEST_F(GameStartTest, MainSceneWaitsForTheNoticeToFadeOutAndReplacesTheLaunchScene)
{
    LoadViewScene();
    RunFrames(70);  // the notice has faded in
    GameObject* notice = GameObject::Find("LaunchHealthNoticeView");
    ASSERT_NE(notice, nullptr);
    Ref<GameObject> noticeRoot = RefTo(notice);
    Ref<GameObject> launchOnly = RefTo(GameObject::Create("LaunchOnly"));
    Ref<GameObject> kept = RefTo(GameObject::Create("Kept"));
    SceneManager::DontDestroyOnLoad(kept.get());
    StoreAll();
    StartGame();
    ASSERT_GE(FramesUntil("Load Assembly-----Assembly-CSharp"), 0);

    // A second of fade-out on the real clock first: the notice is still up, the launch scene still open.
    auto* group = notice->transform()->Find("HealthNotice")->gameObject()->GetComponent<CanvasGroup>();
    float alpha = group->alpha;
    RunFrames(50);
    EXPECT_FALSE(SceneLoaded("MainScene"));
    EXPECT_LT(group->alpha, alpha);
    EXPECT_GT(group->alpha, 0.0f);
    EXPECT_TRUE(noticeRoot->activeSelf());
    ASSERT_GE(FramesUntil("[LoadDll] DeferredUnload stage1 (keep launchmainscene).", 30), 0);

    // Then "MainScene" alone: the launch scene's objects are gone, the kept ones and the launcher remain.
    ASSERT_TRUE(SceneLoaded("MainScene"));
    EXPECT_EQ(SceneManager::OpenScenes().size(), 1u);
    EXPECT_NE(GameObject::Find("FromArchive"), nullptr);
    EXPECT_FALSE(noticeRoot.alive());
    EXPECT_FALSE(launchOnly.alive());
    EXPECT_TRUE(kept.alive());
    EXPECT_TRUE(launcherObject.alive());
}

TEST_F(GameStartTest, AnotherSceneIsIgnoredAndTheFirstMainSceneUnloadsOnce)
{
    const std::string sceneText = R"({"objects": []})";
    StoreAll();
    StartGame();
    // Armed, with "MainScene" queued for the next frame.
    ASSERT_GE(FramesUntil("Load Assembly-----Assembly-CSharp"), 0);
    size_t handlers = SceneManager::SceneLoadedCount();
    ASSERT_TRUE(SceneManager::LoadSceneFromText("Other", sceneText, LoadSceneMode::Additive));
    EXPECT_TRUE(LoadDllAccess::pendingDeferredUnload(*launcher));
    EXPECT_EQ(SceneManager::SceneLoadedCount(), handlers);

    RunFrames(1);
    EXPECT_TRUE(SceneLoaded("MainScene"));
    EXPECT_FALSE(LoadDllAccess::pendingDeferredUnload(*launcher));
    EXPECT_EQ(SceneManager::SceneLoadedCount(), handlers - 1);
    // A later "MainScene" arms nothing more.
    ASSERT_TRUE(SceneManager::LoadSceneFromText("MainScene", sceneText, LoadSceneMode::Additive));
    EXPECT_GE(FramesUntil(kStage2Unload), 0);
    RunFrames(5);
    EXPECT_EQ(log->Count(kStage1Unload), 1u);
    EXPECT_EQ(log->Count(kStage2Unload), 1u);
}

TEST_F(GameStartTest, TheLauncherDestroyedBeforeMainSceneUnloadsNothing)
{
    StoreAll();
    StartGame();
    ASSERT_GE(FramesUntil("Load Assembly-----Assembly-CSharp"), 0);
    size_t handlers = SceneManager::SceneLoadedCount();
    DestroyImmediate(launcherObject);
    EXPECT_EQ(SceneManager::SceneLoadedCount(), handlers - 1);
    RunFrames(60);
    EXPECT_TRUE(SceneLoaded("MainScene"));
    EXPECT_FALSE(log->Contains(kStage1Unload));
    EXPECT_EQ(LoadDllAccess::registrySize(), 3u);
}

struct Missing {
    const char* what;
    bool assemble, update, logicAsset, mainScene;
    std::optional<std::string> error;  // the missing-assembly line
    bool logicLoaded;
    bool reachesMainScene;
};

void PrintTo(const Missing& m, std::ostream* os) { *os << m.what; }
class GameStartMissing : public GameStartTest, public ::testing::WithParamInterface<Missing> {};

TEST_P(GameStartMissing, GoesOnAsFarAsItCan)
{
    const Missing& c = GetParam();
    if (c.assemble) StoreAssemble();
    if (c.update) StoreUpdate(c.logicAsset ? std::optional(Signed("Logic")) : std::nullopt);
    if (c.mainScene) StoreMainScene();
    RoutineHandle game = StartGame();
    RunFrames(8);
    EXPECT_TRUE(game.done());

    std::vector<std::string> errors;
    for (const auto& e : log->entries())
        if (e.level == LogLevel::Error) errors.push_back(e.text);
    if (c.error) EXPECT_EQ(errors, std::vector<std::string>{*c.error});
    else EXPECT_TRUE(errors.empty()) << errors.front();

    EXPECT_EQ(LoadDll::CSharpAssembly != nullptr, c.logicLoaded);
    EXPECT_EQ(log->Contains("Load Assembly-----Assembly-CSharp"), c.logicLoaded);
    EXPECT_FALSE(log->ContainsPart("程序集加载失败"));
    EXPECT_EQ(SupplementaryMetadata::RegisteredCount(), c.assemble ? 12u : 0u);
    EXPECT_EQ(SceneLoaded("MainScene"), c.reachesMainScene);
    EXPECT_EQ(log->Contains("场景资源加载失败"), !c.mainScene);
    EXPECT_EQ(log->Contains("[LoadDll] prefabAb is null; skip deferred unload."), !c.mainScene);
    if (!c.mainScene) {
        EXPECT_FALSE(LoadDllAccess::pendingDeferredUnload(*launcher));
        EXPECT_EQ(SceneManager::SceneLoadedCount(), 0u);
        EXPECT_EQ(launcher->gameObject()->scene(), &SceneManager::GetActiveScene());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GameStartMissing,
    ::testing::Values(
        Missing{"All", true, true, true, true, std::nullopt, true, true},
        Missing{"NoAssemble", false, true, true, true, "程序集缺失: AssemblyAssetBundle: updateBundle:launchupdate (AssetBundle)", true, true},
        Missing{"NoUpdate", true, false, false, true, "程序集缺失: AssemblyAssetBundle:launchassemble (AssetBundle) updateBundle:", false, true},
        Missing{"Neither", false, false, false, true, "程序集缺失: AssemblyAssetBundle: updateBundle:", false, true},
        Missing{"NoLogicAsset", true, true, false, true, std::nullopt, false, true},
        Missing{"NoMainScene", true, true, true, false, std::nullopt, true, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(GameStartTest, AFailedLoadFallsBackToAnAlreadyLoadedLogicModule)
{
    Assembly* earlier = Assembly::Load(Signed("Logic"));
    ASSERT_NE(earlier, nullptr);
    StoreAssemble();
    StoreUpdate(ReadModule("Logic"));  // unsigned: refused
    StoreMainScene();
    StartGame();
    RunFrames(8);
    EXPECT_TRUE(log->Contains("程序集加载失败---------Assembly-CSharp"));
    EXPECT_TRUE(log->ContainsPart("[Runtime] Code module not loaded: the image carries no signature"));
    EXPECT_EQ(LoadDll::CSharpAssembly, earlier);
    EXPECT_TRUE(SceneLoaded("MainScene"));
}

}  // namespace
