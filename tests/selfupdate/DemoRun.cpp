// The player on the demo package: a first run downloads the newer launcher-update archive from the demo's remote
// folder, installs it, restarts itself, and the second process finds it current and reaches "MainScene".
#include "Access.h"
#include "Files.h"
#include "support/EngineTest.h"

#include <korel/core/GameObject.h>
#include <korel/platform/Digest.h>
#include <korel/platform/DurableFile.h>
#include <korel/routine/Routine.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace selfupdate_test;
namespace fs = std::filesystem;

namespace {

const fs::path kPlayer = fs::path(KOREL_TEST_BUILD_DIR) / "player" / "korel-player";
const fs::path kPackage = KOREL_DEMO_PACKAGE;
const fs::path kRemote = fs::path(KOREL_TEST_BUILD_DIR) / "demo" / "remote";
const char* kMainSceneReached = "[LoadDll] DeferredUnload stage1 (keep launchmainscene).";

struct PlayerRun {
    int exitCode = -1;
    std::vector<std::string> lines;  // the log file's texts, without their level
    int IndexOf(const std::string& text, int from = 0) const
    {
        for (int i = from; i < int(lines.size()); ++i)
            if (lines[i] == text) return i;
        return -1;
    }
    int IndexStartingWith(const std::string& prefix, int from = 0) const
    {
        for (int i = from; i < int(lines.size()); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return i;
        return -1;
    }
    int Count(const std::string& prefix) const
    {
        int n = 0;
        for (auto& l : lines) n += l.rfind(prefix, 0) == 0;
        return n;
    }
};

PlayerRun RunPlayer(std::vector<std::string> args, const fs::path& logFile)
{
    args.insert(args.begin(), {kPlayer.string(), "--package", kPackage.string(), "--log", logFile.string(), "--frame-time",
                               "0.0166667"});
    pid_t pid = fork();
    if (pid == 0) {
        ::unsetenv("KOREL_PLAYER_RESTARTS");
        ::unsetenv("KOREL_PLAYER_FRAMES_DONE");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    PlayerRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::istringstream in(ReadFile(logFile));
    for (std::string line; std::getline(in, line);) {
        auto tab = line.find('\t');
        run.lines.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    }
    return run;
}

// The archive entry the demo's remote patch offers.
LoadDllAccess::PatchFile RemoteArchive()
{
    auto patch = ParseLaunchPatchVersion(ReadFile(kRemote / "1.0.0" / "patch.json"));
    for (auto& f : *patch.files)
        if (f && f->path == "launch/launchaotupdate.korel3d") return *f;
    return {};
}

class DemoRun : public korel::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (!fs::exists(kPlayer) || !fs::exists(kRemote / "1.0.0" / "patch.json"))
            GTEST_SKIP() << "the player or the demo's remote folder is not built";
    }
};

}  // namespace

TEST_F(DemoRun, FirstRunInstallsTheNewerArchiveRestartsAndReachesMainScene)
{
    const std::string md5 = RemoteArchive().md5;
    ASSERT_FALSE(md5.empty());
    auto persistent = TempDir() / "persistent";
    auto run = RunPlayer({"--persistent", persistent.string(), "--until-scene", "MainScene", "--then-frames", "2", "--frames",
                          "3000"},
                         TempDir() / "log.txt");
    EXPECT_EQ(run.exitCode, 0);
    int updated = run.IndexOf("[LoadDll] launchaotupdate updated, restart android.");
    int restarting = run.IndexStartingWith("korel-player: restarting the app after frame ", updated);
    int restarted = run.IndexStartingWith("korel-player: restarted, frames go on from ", restarting);
    int current = run.IndexOf("[LoadDll] launchaotupdate is up to date: " + md5, restarted);
    int loaded = run.IndexOf("ab load path " + (persistent / "AotUpdate" / "launch" / (md5 + ".korel3d")).string(), current);
    int mainScene = run.IndexOf(kMainSceneReached, loaded);
    EXPECT_GE(updated, 0);
    EXPECT_GT(restarting, updated);
    EXPECT_GT(restarted, restarting);
    EXPECT_GT(current, restarted);
    EXPECT_GT(loaded, current);
    EXPECT_GT(mainScene, loaded);
    EXPECT_EQ(run.Count("korel-player: restarting the app"), 1);
    // The first process ended at the restart: nothing of the game start ran in it.
    EXPECT_EQ(run.IndexOf(kMainSceneReached), mainScene);
    EXPECT_EQ(ReadFile(persistent / "AotUpdate" / "launch" / "launchaotupdate.korel3d"),
              ReadFile(kRemote / "files-2" / (md5 + ".korel3d")));
}

TEST_F(DemoRun, FramesAndScreenshotsGoOnAcrossTheRestart)
{
    auto persistent = TempDir() / "persistent";
    auto first = RunPlayer({"--persistent", persistent.string(), "--max-restarts", "0"}, TempDir() / "first.txt");
    EXPECT_EQ(first.exitCode, 4);  // the restart limit
    int at = first.IndexStartingWith("korel-player: the app asked for a restart 1 times, more than --max-restarts 0");
    EXPECT_GE(at, 0);

    fs::remove_all(persistent);
    // Learn the frame of the restart, then take a screenshot after it and stop a few frames later.
    auto probe = RunPlayer({"--persistent", persistent.string(), "--frames", "60"}, TempDir() / "probe.txt");
    int line = probe.IndexStartingWith("korel-player: restarting the app after frame ");
    ASSERT_GE(line, 0);
    int restartFrame = std::stoi(probe.lines[line].substr(std::string("korel-player: restarting the app after frame ").size()));
    EXPECT_GE(probe.IndexOf("korel-player: restarted, frames go on from " + std::to_string(restartFrame + 1)), 0);

    fs::remove_all(persistent);
    auto shot = TempDir() / "after-restart.png";
    auto run = RunPlayer({"--persistent", persistent.string(), "--frames", std::to_string(restartFrame + 5), "--screenshot",
                          std::to_string(restartFrame + 3) + ":" + shot.string()},
                         TempDir() / "log.txt");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(fs::exists(shot));
    // Five frames in all: the second process ran only the frames left, so it never got to the game start.
    EXPECT_EQ(run.IndexOf(kMainSceneReached), -1);
}

TEST_F(DemoRun, AMissingRemoteFolderShowsTheRetryDialogAndATapRetries)
{
    auto persistent = TempDir() / "persistent";
    // The persistent version file wins over the built-in ones: it points at a folder that is not there.
    WriteFile(persistent / "version.json", R"({"ResUrl":"file://)" + (TempDir() / "no-remote").string() + R"(/"})");
    auto shot = TempDir() / "dialog.png";
    auto run = RunPlayer({"--persistent", persistent.string(), "--tap", "okBtn", "--frames", "400", "--screenshot",
                          "100:" + shot.string()},
                         TempDir() / "log.txt");
    EXPECT_EQ(run.exitCode, 0);
    const std::string missing = "[LoadDll] launchaotupdate self update remote patch missing: file://" +
                                (TempDir() / "no-remote").string() + "/1.0.0/patch.json";
    EXPECT_GE(run.Count(missing), 2);  // each tap starts a new attempt
    EXPECT_GE(run.Count("[LoadDll] launchaotupdate self update failed, show retry dialog."), 2);
    EXPECT_EQ(run.Count("[LoadDll] user did not confirm launchaotupdate retry"), 0);
    EXPECT_EQ(run.Count("korel-player: restarting"), 0);
    EXPECT_TRUE(fs::exists(shot));
}

// A kill at each step of the demo's install leaves every destination absent or whole, and the next boot still
// reaches "MainScene".
class DemoInstallKilled : public DemoRun, public ::testing::WithParamInterface<int> {};

TEST_P(DemoInstallKilled, NextBootReachesMainScene)
{
    const int killAt = GetParam();
    auto persistent = TempDir() / "persistent";
    fs::create_directories(persistent);
    pid_t pid = fork();
    if (pid == 0) {
        auto settings = nlohmann::json::parse(ReadFile(kPackage / "Data" / "settings.json"));
        korel::Application::SetStreamingAssetsPath((kPackage / "StreamingAssets").string());
        korel::Application::SetPersistentDataPath(persistent.string());
        korel::Application::SetPlatform(korel::RuntimePlatform::Android);
        korel::Application::SetIdentifier(settings.value("appIdentifier", "com.korel.demo"));
        int step = 0;
        korel::DurableFile::SetStepHook([&](const char*) {
            if (++step == killAt) raise(SIGKILL);
        });
        auto* launcher = korel::GameObject::Create("launcher")->AddComponent<LoadDll>();
        launcher->SetEnabled(false);
        auto h = korel::Scheduler::Start(launcher, LoadDllAccess::TryCheckAndUpdateAotUpdaterOnce(*launcher, nullptr, nullptr));
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!h.done() && std::chrono::steady_clock::now() < end) {
            korel::Engine::RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        _exit(h.done() ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the install has fewer steps than " << killAt;

    const std::string md5 = RemoteArchive().md5;
    const std::string archive = ReadFile(kRemote / "files-2" / (md5 + ".korel3d"));
    for (auto rel : {md5 + ".korel3d", std::string("launch/launchaotupdate.korel3d"), "launch/" + md5 + ".korel3d"}) {
        auto p = persistent / "AotUpdate" / rel;
        if (fs::exists(p)) {
            EXPECT_EQ(ReadFile(p), archive) << rel << " is torn";
        }
    }
    auto map = persistent / "AotUpdate" / "launch_abmd5map.bytes";
    if (fs::exists(map)) {
        EXPECT_NO_THROW(nlohmann::json::parse(ReadFile(map))) << "the launch map is torn";
    }

    auto run = RunPlayer({"--persistent", persistent.string(), "--until-scene", "MainScene", "--then-frames", "2", "--frames",
                          "3000"},
                         TempDir() / "log.txt");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_GE(run.IndexOf(kMainSceneReached), 0);
}

// The demo's install takes 14 steps: the archive moved (3), copied twice (4 each), the map moved (3).
INSTANTIATE_TEST_SUITE_P(EveryStep, DemoInstallKilled, ::testing::Range(1, 15));
