// The start-up update's retry loop against launcher-update modules built for the tests.
#include "GameStartFixture.h"

#include <korel/runtime/Metadata.h>
#include <korel/runtime/Reflection.h>

#include <chrono>
#include <thread>

using namespace korel;
using korel::test::LauncherModuleTest;
using korel::test::Bytes;
using korel::test::WriteFile;
using View = LaunchHealthNoticeViewAccess;

namespace {

constexpr const char* kNoArchive = "[LoadDll] launchaotupdate not found, skip startup update.";
constexpr const char* kNoAsset = "[LoadDll] AotUpdate.dll.bytes not found in launchaotupdate.";
constexpr const char* kNoType = "[LoadDll] AotUpdateBootstrap not found.";
constexpr const char* kNoRun = "[LoadDll] AotUpdateBootstrap.Run not found.";
constexpr const char* kRunNull = "[LoadDll] AotUpdateBootstrap.Run returned null.";
constexpr const char* kRunning = "[LoadDll] run startup AOT update.";
constexpr const char* kDialog = "[LoadDll] AOT startup update failed, show MW_Alter retry dialog.";
constexpr const char* kNoConfirm = "[LoadDll] user did not confirm AOT retry, continue with local/builtin assets.";

class StartupUpdateTest : public LauncherModuleTest {
protected:
    std::filesystem::path Flag() const { return persistent / "AotUpdate" / "startup_update_failed.flag"; }
    std::filesystem::path ArchiveFile() const { return streaming / "dataroot" / "launchaotupdate.korel3d"; }

    // The launch file, behind one prefix block, holding `module` signed (or as given) as "AotUpdate.dll.bytes".
    void WriteAotArchive(std::optional<std::vector<uint8_t>> image, const std::string& assetName = "AotUpdate.dll.bytes")
    {
        std::vector<korelfs::PackEntry> entries = {Entry("readme.txt", {'h', 'i'})};
        if (image) entries.push_back(Entry(assetName, *image));
        WriteFile(ArchiveFile(), korelfs::Pack("launchaotupdate", entries, 1));
    }
    void Plan(const std::string& lines) { std::ofstream(persistent / "aot_plan.txt") << lines; }
    void LeaveFlag()
    {
        std::filesystem::create_directories(Flag().parent_path());
        std::ofstream(Flag()) << "earlier run";
    }

    // Runs the loop to its end, clicking the dialog's button up to `confirmations` times. Gives the value the
    // loop reported (it must report exactly once), or none when it has not ended within `frames`.
    std::optional<bool> RunLoop(int confirmations = 0, int frames = 300)
    {
        LoadDll* l = launcher ? launcher : (launcher = MakeLauncher());
        auto result = std::make_shared<std::optional<bool>>();
        auto calls = std::make_shared<int>(0);
        RoutineHandle h = l->StartRoutine(LoadDllAccess::RunAotStartupUpdateWithRetry(*l, [=](bool any) {
            *result = any;
            ++*calls;
        }));
        for (int i = 0; i < frames && !h.done(); ++i) {
            if (View::dialogOpen() && confirmations > 0) {
                --confirmations;
                View::Click();
            }
            RunFrames(1);
            if (!h.done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // archive loads on a worker
        }
        if (!h.done()) return std::nullopt;
        EXPECT_EQ(*calls, 1);
        return *result;
    }

    int ModuleProperty(const char* name)
    {
        const Type* t = LoadDllAccess::bootstrapType();
        return t ? int(t->GetProperty(name, BindingFlags::Public | BindingFlags::Static)->GetValue().AsInteger()) : -1;
    }

    std::vector<std::string> Warnings() const
    {
        std::vector<std::string> out;
        for (const auto& e : log->entries())
            if (e.level == LogLevel::Warning && e.text.rfind("[LoadDll] ", 0) == 0) out.push_back(e.text);
        return out;
    }

    LoadDll* launcher = nullptr;
};

using Lines = std::vector<std::string>;

// Each row in a fresh process: the launcher's static state must start empty.
// The launcher's warnings, in order (the engine's own lines left out).
struct Row {
    const char* what;
    std::optional<std::string> module;
    bool emptyAsset;
    Lines warnings;
    bool typeKept;
};
void PrintTo(const Row& r, std::ostream* os) { *os << r.what; }
class StartupUpdateRows : public StartupUpdateTest, public ::testing::WithParamInterface<Row> {};

TEST_P(StartupUpdateRows, ReportFalseWithTheirWarning)
{
    const Row& c = GetParam();
    if (c.module && c.module->empty()) WriteAotArchive(c.emptyAsset ? std::optional(std::vector<uint8_t>{}) : std::nullopt);
    else if (c.module) WriteAotArchive(Signed(*c.module));
    std::optional<bool> any = RunLoop();
    ASSERT_TRUE(any.has_value());
    EXPECT_FALSE(*any);
    EXPECT_EQ(Warnings(), c.warnings);
    EXPECT_FALSE(log->Contains(kRunning));
    EXPECT_EQ(LoadDllAccess::bootstrapType() != nullptr, c.typeKept);
    // Once loaded the archive stays registered, even without the module in it.
    EXPECT_EQ(LoadDll::GetAssetBundle("launchaotupdate").alive(), c.module.has_value());
    EXPECT_TRUE(log->Contains("ab load path " + ArchiveFile().string()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartupUpdateRows,
    ::testing::Values(Row{"NoArchive", std::nullopt, false, {kNoArchive}, false},
                      Row{"NoAsset", "", false, {kNoAsset}, false},
                      Row{"EmptyAsset", "", true, {kNoAsset}, false},
                      Row{"NoType", "AotNoType", false, {kNoType}, false},
                      Row{"TypeInsideANamespace", "AotNamespaced", false, {kNoType}, false},
                      Row{"NoPublicInstanceRun", "AotNoRun", false, {kNoRun}, true},
                      Row{"RunGivesNone", "AotRunNull", false, {kRunNull}, true},
                      Row{"RunGivesANumber", "AotRunNumber", false, {kRunNull}, true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(StartupUpdateTest, ASuccessfulRunReportsItsDownload)
{
    WriteAotArchive(Signed("AotGood"));
    Plan("download\n");
    EXPECT_EQ(RunLoop(), std::optional<bool>(true));
    EXPECT_TRUE(log->Contains(kRunning));
    EXPECT_TRUE(Warnings().empty());
    EXPECT_EQ(ModuleProperty("Attempts"), 1);
    ASSERT_NE(LoadDllAccess::bootstrapType(), nullptr);
    EXPECT_EQ(LoadDllAccess::bootstrapType()->assembly()->GetName(), "AotUpdate");
}

TEST_F(StartupUpdateTest, ADownloadAnswerThatIsNoBoolCountsAsNone)
{
    WriteAotArchive(Signed("AotDidNumber"));
    Plan("download\n");
    EXPECT_EQ(RunLoop(), std::optional<bool>(false));
    EXPECT_TRUE(log->Contains(kRunning));
    EXPECT_EQ(ModuleProperty("Attempts"), 1);
}

TEST_F(StartupUpdateTest, AnUnsignedModuleIsNeverRun)
{
    WriteAotArchive(ReadModule("AotGood"));
    EXPECT_EQ(RunLoop(), std::optional<bool>(false));
    EXPECT_TRUE(log->ContainsPart("[Runtime] Code module not loaded: the image carries no signature"));
    EXPECT_EQ(Warnings(), Lines{kNoType});
    EXPECT_EQ(LoadDllAccess::bootstrapType(), nullptr);
    EXPECT_EQ(ModuleProperty("Attempts"), -1);
}

TEST_F(StartupUpdateTest, ATamperedModuleIsNeverRun)
{
    std::vector<uint8_t> tampered = Signed("AotGood");
    tampered[tampered.size() / 3] ^= 0x20;
    WriteAotArchive(tampered);
    EXPECT_EQ(RunLoop(), std::optional<bool>(false));
    EXPECT_TRUE(log->ContainsPart("[Runtime] Code module not loaded: the signature does not match the image"));
    EXPECT_EQ(Warnings(), Lines{kNoType});
    EXPECT_EQ(Assembly::GetLoaded().size(), SupplementaryMetadata::HostModules().size());
}

TEST_F(StartupUpdateTest, AFlagFileWithoutAModuleIsDeletedAfterTheConfirmation)
{
    LoadViewScene();
    LeaveFlag();
    EXPECT_EQ(RunLoop(1), std::optional<bool>(false));
    EXPECT_EQ(Warnings(), (Lines{kNoArchive, kDialog, kNoArchive}));
    EXPECT_FALSE(std::filesystem::exists(Flag()));
}

TEST_F(StartupUpdateTest, AFlagThatCannotBeDeletedIsNamedInAWarning)
{
    LoadViewScene();
    std::filesystem::create_directories(Flag() / "inside");  // a folder of that name, not empty
    EXPECT_EQ(RunLoop(1, 60), std::nullopt);                 // the second dialog waits
    auto warnings = Warnings();
    ASSERT_EQ(warnings.size(), 5u);
    EXPECT_EQ((Lines{warnings[0], warnings[1], warnings[3], warnings[4]}), (Lines{kNoArchive, kDialog, kNoArchive, kDialog}));
    EXPECT_EQ(warnings[2].rfind("[LoadDll] cannot delete " + Flag().string() + " error:", 0), 0u) << warnings[2];
    EXPECT_GT(warnings[2].size(), ("[LoadDll] cannot delete " + Flag().string() + " error:").size());
    EXPECT_TRUE(View::dialogOpen());
}

TEST_F(StartupUpdateTest, ATypeNotFoundIsLookedForAgainAfterARetry)
{
    LoadViewScene();
    WriteAotArchive(Signed("AotNoType"));
    LeaveFlag();
    EXPECT_EQ(RunLoop(1), std::optional<bool>(false));
    EXPECT_EQ(Warnings(), (Lines{kNoType, kDialog, kNoType}));
    EXPECT_EQ(log->Count("ab load path " + ArchiveFile().string()), 2u);
    EXPECT_EQ(LoadDllAccess::bootstrapType(), nullptr);
}

TEST_F(StartupUpdateTest, AFailureAnswerThatIsNoBoolLeavesTheFlagFileToDecide)
{
    // The property answers a number (1 while the module stands failed as a bool would say false): no answer.
    LoadViewScene();
    WriteAotArchive(Signed("AotFailedNumber"));
    Plan("ok\n");
    EXPECT_EQ(RunLoop(), std::optional<bool>(false));
    EXPECT_TRUE(Warnings().empty());

    // A flag file left by the module then decides: a failure.
    log->Clear();
    Plan("ok\nflagonly\nok\n");  // lines by attempt, counted over the process
    EXPECT_EQ(RunLoop(1), std::optional<bool>(false));
    EXPECT_EQ(Warnings(), Lines{kDialog});
    EXPECT_EQ(ModuleProperty("Attempts"), 3);
}

// Whole boots: the start-up update installs a launch map naming a downloaded "launchupdate"; the built-in one is
// named by the package's full map.
class StartupUpdateBoot : public StartupUpdateTest {
protected:
    void SetUp() override
    {
        StartupUpdateTest::SetUp();
        Application::SetEditor(true);  // no self-update
        WriteFile(streaming / "dataroot" / "6716fa86a8799c699e893b43a51d30e4.bytes",
                  Bytes(R"({"launch/launchupdate.korel3d": "builtinupdate.korel3d"})"));
        WriteFile(streaming / "dataroot" / "builtinupdate.korel3d", korelfs::Pack("launchupdate", {Entry("which.txt", Bytes("built-in"))}));
        WriteFile(persistent / "staged" / "launch_abmd5map.bytes", Bytes(R"({"launch/launchupdate.korel3d": "dl/newupdate.korel3d"})"));
        WriteFile(persistent / "staged" / "dl" / "newupdate.korel3d", korelfs::Pack("launchupdate", {Entry("which.txt", Bytes("downloaded"))}));
        WriteAotArchive(Signed("AotGood"));
    }
    // Boots a launcher; gives the "launchupdate" archive's marker once the archives are in.
    std::string Boot(const std::function<void()>& eachFrame = {})
    {
        GameObject::Create("Launch")->AddComponent<LoadDll>();
        for (int i = 0; i < 600 && !log->Contains("[LoadDll] prefabAb is null; skip deferred unload."); ++i) {
            if (eachFrame) eachFrame();
            RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Ref<AssetBundle> update = LoadDll::GetAssetBundle("launchupdate");
        if (!update.alive()) return "<none>";
        Ref<TextAsset> which = update->LoadAsset<TextAsset>("which.txt");
        return which.alive() ? which->text() : "<no marker>";
    }
};

TEST_F(StartupUpdateBoot, AnUpdateThatDownloadedLoadsTheMapsAgainAndTheGameGetsTheDownloadedArchive)
{
    Plan("install download\n");
    EXPECT_EQ(Boot(), "downloaded");
    EXPECT_EQ(log->Count("KorelWebRequest AotUpdate map: empty"), 1u);
    EXPECT_EQ(log->Count("KorelWebRequest AotUpdate map: loaded"), 1u);
}

TEST_F(StartupUpdateBoot, AnUpdateThatDownloadedNothingKeepsTheFirstMaps)
{
    Plan("install\n");  // files in place, but the update says it downloaded nothing
    EXPECT_EQ(Boot(), "built-in");
    EXPECT_EQ(log->Count("KorelWebRequest AotUpdate map: empty"), 1u);
    EXPECT_FALSE(log->Contains("KorelWebRequest AotUpdate map: loaded"));
}

TEST_F(StartupUpdateBoot, AFirstAttemptThatDownloadedCountsWhenALaterOneFails)
{
    SceneManager::LoadScene("LaunchWithView");
    RunFrames(1);
    Plan("install download fail\nfail\n");
    int dialogs = 0;
    bool wasOpen = false;
    // Confirms the first dialog; the second ends unconfirmed when the view goes.
    EXPECT_EQ(Boot([&] {
                  bool open = View::dialogOpen();
                  if (open && !wasOpen && ++dialogs == 1) View::Click();
                  if (open && dialogs == 2) DestroyImmediate(View::instance()->gameObject());
                  wasOpen = open;
              }),
              "downloaded");
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(Warnings(), (Lines{kDialog, kDialog, kNoConfirm, "[LoadDll] prefabAb is null; skip deferred unload."}));
}

TEST_F(StartupUpdateTest, WithoutAViewAFailureEndsTheLoop)
{
    WriteAotArchive(Signed("AotGood"));
    Plan("download fail\n");
    EXPECT_EQ(RunLoop(), std::optional<bool>(true));
    EXPECT_EQ(Warnings(), (Lines{kDialog, kNoConfirm}));
    EXPECT_EQ(ModuleProperty("Attempts"), 1);
}

TEST_F(StartupUpdateTest, AFirstAttemptThatDownloadsAndFailsThenASuccess)
{
    LoadViewScene();
    WriteAotArchive(Signed("AotGood"));
    Plan("download fail\nok\n");
    EXPECT_EQ(RunLoop(1), std::optional<bool>(true));
    EXPECT_EQ(Warnings(), Lines{kDialog});
    EXPECT_EQ(log->Count(kRunning), 2u);
    // The archive and the module load once; each attempt runs on a fresh instance.
    EXPECT_EQ(log->Count("ab load path " + ArchiveFile().string()), 1u);
    EXPECT_EQ(ModuleProperty("Attempts"), 2);
    EXPECT_EQ(ModuleProperty("Instances"), 2);
    EXPECT_EQ(Assembly::GetLoaded().size(), SupplementaryMetadata::HostModules().size() + 1);
    EXPECT_FALSE(std::filesystem::exists(Flag()));
}

TEST_F(StartupUpdateTest, AFlagFileCountsEvenWhenThePropertyReadsFalse)
{
    LoadViewScene();
    WriteAotArchive(Signed("AotGood"));
    Plan("flagonly\nok\n");
    EXPECT_EQ(RunLoop(1), std::optional<bool>(false));
    EXPECT_EQ(Warnings(), Lines{kDialog});
    EXPECT_EQ(ModuleProperty("Attempts"), 2);
    // The module's reset took the flag away; the launcher left it to the module.
    EXPECT_FALSE(std::filesystem::exists(Flag()));
}

TEST_F(StartupUpdateTest, AResetThatLeavesTheFlagBringsTheDialogBackEveryTime)
{
    LoadViewScene();
    WriteAotArchive(Signed("AotResetKeepsFlag"));
    Plan("fail\nok\n");
    EXPECT_EQ(RunLoop(3, 120), std::nullopt);  // the fourth dialog waits for a click that never comes
    EXPECT_EQ(log->Count(kDialog), 4u);
    EXPECT_EQ(ModuleProperty("Attempts"), 4);
    EXPECT_TRUE(View::dialogOpen());
    EXPECT_TRUE(std::filesystem::exists(Flag()));

    // With the view gone, the open dialog ends unconfirmed and so does the loop.
    Destroy(static_cast<Object*>(View::instance()->gameObject()));
    RunFrames(2);
    EXPECT_TRUE(log->Contains(kNoConfirm));
}

}  // namespace
