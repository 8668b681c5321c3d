// The player on the demo package: a first run downloads the newer launcher-update archive from the demo's remote
// folder, installs it, restarts itself, and the second process finds it current and reaches "MainScene".
#include "Access.h"
#include "Files.h"
#include "support/EngineTest.h"

#include <korel/core/GameObject.h>
#include <korel/platform/Digest.h>
#include <korel/platform/DurableFile.h>
#include <korel/routine/Routine.h>
#include <korel/routine/Worker.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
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
    std::vector<std::string> levels;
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

PlayerRun ReadRun(const fs::path& logFile)
{
    PlayerRun run;
    std::istringstream in(ReadFile(logFile));
    for (std::string line; std::getline(in, line);) {
        auto tab = line.find('\t');
        run.levels.push_back(tab == std::string::npos ? "" : line.substr(0, tab));
        run.lines.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    }
    return run;
}

PlayerRun RunPlayer(std::vector<std::string> args, const fs::path& logFile, const fs::path& package = kPackage)
{
    args.insert(args.begin(), {kPlayer.string(), "--package", package.string(), "--log", logFile.string(), "--frame-time",
                               "0.0166667"});
    // Everything the child needs is made before the fork: between fork and exec it may not allocate.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "KOREL_PLAYER_RESTARTS=", 22) != 0 && std::strncmp(*e, "KOREL_PLAYER_FRAMES_DONE=", 25) != 0)
            envp.push_back(*e);
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    PlayerRun run = ReadRun(logFile);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

// The archive file that the last start-up update of a run loaded ("ab load path " before it), or empty.
std::string LoadedAotUpdatePath(const PlayerRun& run)
{
    int runAt = -1;
    for (int i = 0; i < int(run.lines.size()); ++i)
        if (run.lines[i] == "[LoadDll] run startup AOT update.") runAt = i;
    const std::string prefix = "ab load path ";
    for (int i = runAt; i >= 0; --i)
        if (run.lines[i].rfind(prefix, 0) == 0) return run.lines[i].substr(prefix.size());
    return "";
}

// The archive files that a complete install of the demo's remote archive leaves under the patch root, by relative
// path; the installed map names the last of them.
std::map<std::string, std::string> CompleteInstall()
{
    const std::string md5 = RemoteArchive().md5;
    const std::string archive = ReadFile(kRemote / "files-2" / (md5 + ".korel3d"));
    return {{md5 + ".korel3d", archive}, {"launch/launchaotupdate.korel3d", archive}, {"launch/" + md5 + ".korel3d", archive}};
}

// Whether the launch map under `patchRoot` is whole and names the mapped copy of the remote archive (the start-up
// update may have added entries of its own).
bool MapNamesTheMappedCopy(const fs::path& patchRoot)
{
    auto map = nlohmann::json::parse(ReadFile(patchRoot / "launch_abmd5map.bytes"), nullptr, false);
    return map.is_object() && map.value("launch/launchaotupdate.korel3d", "") == "launch/" + RemoteArchive().md5 + ".korel3d";
}

// Files under `folder` named like an interrupted durable write's temporaries.
std::vector<std::string> TemporaryFiles(const fs::path& folder)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.path().filename().string().find(".tmp-") != std::string::npos) found.push_back(e.path().string());
    return found;
}

// Runs `body` in a child process with its own mount namespace, in which `dir` is a fresh tmpfs mounted with
// `options` (read-only when `readOnly`). Returns the child's exit code, or -1 when this machine does not let a
// test mount one (the caller skips).
int WithTmpfs(const fs::path& dir, const std::string& options, bool readOnly, const std::function<int()>& body)
{
    fs::create_directories(dir);
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        ::close(pipeFd[0]);
        char ok = 0;
        bool mounted = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                       ::mount("tmpfs", dir.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
        ok = mounted ? 1 : 0;
        (void)!::write(pipeFd[1], &ok, 1);
        ::close(pipeFd[1]);
        if (!mounted) _exit(0);
        _exit(body());
    }
    ::close(pipeFd[1]);
    char ok = 0;
    bool mounted = ::read(pipeFd[0], &ok, 1) == 1 && ok == 1;
    ::close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!mounted) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

// A kill at each step of the demo's install (1 to 20), or as each of its worker jobs starts (101: the map's MD5
// check, 102: the archive's, 103: the install), leaves every destination absent or whole, and the next boot runs
// the new archive and reaches "MainScene".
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
        std::atomic<int> job{100};
        korel::DurableFile::SetStepHook([&](const char*) {
            if (++step == killAt) raise(SIGKILL);
        });
        korel::SetWorkerStartHook([&](const std::atomic<bool>&) {
            if (++job == killAt) raise(SIGKILL);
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

    const auto complete = CompleteInstall();
    for (auto& [rel, content] : complete) {
        auto p = persistent / "AotUpdate" / rel;
        if (fs::exists(p)) {
            EXPECT_EQ(ReadFile(p), content) << rel << " is torn";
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
    // The start after the kill runs the new archive from a complete install, and nothing is left half written.
    const std::string loaded = LoadedAotUpdatePath(run);
    ASSERT_FALSE(loaded.empty());
    EXPECT_EQ(ReadFile(loaded), complete.at("launch/launchaotupdate.korel3d")) << loaded;
    for (auto& [rel, content] : complete) EXPECT_EQ(ReadFile(persistent / "AotUpdate" / rel), content) << rel;
    EXPECT_TRUE(MapNamesTheMappedCopy(persistent / "AotUpdate"));
    EXPECT_FALSE(fs::exists(persistent / "tmpDL" / "AotUpdate" / "launchaotupdate.install"));
    EXPECT_EQ(TemporaryFiles(persistent), std::vector<std::string>{});
}

// The demo's install takes 20 steps: its record written (4), the archive moved (3), copied twice (4 each), the map
// moved (3), the record removed (2).
INSTANTIATE_TEST_SUITE_P(EveryStep, DemoInstallKilled, ::testing::Range(1, 21));
INSTANTIATE_TEST_SUITE_P(EveryWorkerJob, DemoInstallKilled, ::testing::Range(101, 104));

TEST_F(DemoRun, WithoutTheJavaBridgeTheEngineRestartsTheApp)
{
    // The demo package as built for a desktop player: no Android, so no Java bridge.
    auto package = TempDir() / "package";
    fs::create_directories(package / "Data");
    fs::create_directory_symlink(kPackage / "StreamingAssets", package / "StreamingAssets");
    fs::create_directory_symlink(kPackage / "Data" / "Resources", package / "Data" / "Resources");
    fs::create_directory_symlink(kPackage / "Data" / "Scenes", package / "Data" / "Scenes");
    auto settings = nlohmann::json::parse(ReadFile(kPackage / "Data" / "settings.json"));
    settings["platform"] = "LinuxPlayer";
    WriteFile(package / "Data" / "settings.json", settings.dump());

    auto persistent = TempDir() / "persistent";
    auto run = RunPlayer({"--persistent", persistent.string(), "--until-scene", "MainScene", "--then-frames", "2", "--frames",
                          "3000"},
                         TempDir() / "log.txt", package);
    EXPECT_EQ(run.exitCode, 0);
    int updated = run.IndexOf("[LoadDll] launchaotupdate updated, restart android.");
    int restarting = run.IndexStartingWith("korel-player: restarting the app after frame ", updated);
    int current = run.IndexOf("[LoadDll] launchaotupdate is up to date: " + RemoteArchive().md5, restarting);
    EXPECT_GE(updated, 0);
    EXPECT_GT(restarting, updated);
    EXPECT_GT(current, restarting);
    EXPECT_GT(run.IndexOf(kMainSceneReached), current);
    EXPECT_EQ(run.Count("korel-player: restarting the app"), 1);
    EXPECT_EQ(ReadFile(LoadedAotUpdatePath(run)), CompleteInstall().at("launch/launchaotupdate.korel3d"));
    for (auto& l : run.lines) EXPECT_EQ(l.find("java:"), std::string::npos) << l;
}

TEST_F(DemoRun, AReadOnlyPersistentFolderGivesOneClearErrorAndNoEndlessDialog)
{
    auto persistent = TempDir() / "persistent";
    auto logFile = TempDir() / "log.txt";
    int code = WithTmpfs(persistent, "size=1m", true, [&] {
        return RunPlayer({"--persistent", persistent.string(), "--tap", "okBtn", "--until-scene", "MainScene", "--then-frames",
                          "2", "--frames", "3000"},
                         logFile)
            .exitCode;
    });
    if (code < 0) GTEST_SKIP() << "this machine does not let the test mount a read-only tmpfs; skipped";
    EXPECT_EQ(code, 0);
    PlayerRun run = ReadRun(logFile);
    std::vector<std::string> errors;
    for (size_t i = 0; i < run.lines.size(); ++i)
        if (run.levels[i] == "error") errors.push_back(run.lines[i]);
    ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "" : errors[1 % errors.size()]);
    EXPECT_EQ(errors[0], "[LoadDll] the persistent data folder cannot be written, no update can be installed: " +
                             persistent.string() + " error:" + std::strerror(EROFS));
    // No attempt and no retry dialog: the game starts from the built-in files.
    EXPECT_EQ(run.Count("[LoadDll] launchaotupdate self update failed"), 0);
    EXPECT_EQ(run.Count("[LoadDll] AOT startup update failed, show MW_Alter retry dialog."), 0);
    EXPECT_EQ(run.Count("korel-player: restarting"), 0);
    EXPECT_GE(run.IndexOf(kMainSceneReached), 0);
}

// A persistent folder on a small disk: whenever the first start runs out of space, a start with space again runs
// the new archive from a complete install.
class DemoFullDisk : public DemoRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(DemoFullDisk, AStartWithSpaceAgainRunsTheNewArchive)
{
    auto persistent = TempDir() / "persistent";
    auto after = TempDir() / "after";
    auto firstLog = TempDir() / "first.txt", secondLog = TempDir() / "second.txt";
    int code = WithTmpfs(persistent, std::string("size=") + GetParam(), false, [&] {
        RunPlayer({"--persistent", persistent.string(), "--until-scene", "MainScene", "--then-frames", "2", "--frames", "600"},
                  firstLog);
        if (::mount(nullptr, persistent.c_str(), nullptr, MS_REMOUNT, "size=64m") != 0) return 90;
        int exit = RunPlayer({"--persistent", persistent.string(), "--until-scene", "MainScene", "--then-frames", "2",
                              "--frames", "3000"},
                             secondLog)
                       .exitCode;
        // The tmpfs goes with this process: its files are kept for the checks.
        fs::copy(persistent, after, fs::copy_options::recursive);
        return exit;
    });
    if (code < 0) GTEST_SKIP() << "this machine does not let the test mount a tmpfs; skipped";
    EXPECT_EQ(code, 0);
    // Out of space, the first start logs what it could not write, never a raw error out of a routine.
    for (auto& l : ReadRun(firstLog).lines) EXPECT_EQ(l.find("filesystem error"), std::string::npos) << l;
    PlayerRun run = ReadRun(secondLog);
    EXPECT_GE(run.IndexOf(kMainSceneReached), 0);
    std::string loaded = LoadedAotUpdatePath(run);
    ASSERT_EQ(loaded.rfind(persistent.string(), 0), 0u) << "the new archive did not run: " << loaded;
    const auto complete = CompleteInstall();
    EXPECT_EQ(ReadFile(after / fs::relative(loaded, persistent)), complete.at("launch/launchaotupdate.korel3d"));
    for (auto& [rel, content] : complete) EXPECT_EQ(ReadFile(after / "AotUpdate" / rel), content) << rel;
    EXPECT_TRUE(MapNamesTheMappedCopy(after / "AotUpdate"));
    EXPECT_EQ(TemporaryFiles(after), std::vector<std::string>{});
}

// Sizes at which the first start runs out of space in the archive's download, its first and second copy, the map
// and the start-up update's downloads.
INSTANTIATE_TEST_SUITE_P(Sizes, DemoFullDisk, ::testing::Values("120k", "300k", "520k", "600k", "780k"));
