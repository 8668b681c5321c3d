/*
 * Drives the launcher's update of its own launch archive against a test server and checks the
 * files, reports, log lines and restart requests it leaves behind. The fixture prepares a builtin
 * archive and a version file pointing at the server; a test then shapes the remote side with
 * Publish or PublishPatchText and runs one attempt through Attempt, or the retry loop through
 * Loop. An attempt fetches the patch, then the map, then the archive, and touches the installed
 * files after the downloads have passed their MD5 check. The kill test forks children instead,
 * because a real SIGKILL has to end the installing process.
 */
#include "Remote.h"

#include "Launch/LaunchHealthNoticeView.h"

#include <korel/ui/Input.h>
#include <korel/ui/RectTransform.h>

#include <korel/platform/DurableFile.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

using namespace selfupdate_test;
namespace fs = std::filesystem;

namespace {
// The path under which a patch lists the map. The server holds the map under this stem plus
// "_<md5>.bytes", while the installed copy is named launch_abmd5map.bytes.
const std::string kMapEntry = "6716fa86a8799c699e893b43a51d30e4.bytes";
}

// The remote side of a patch: "patch.json" under the logic version, the files under the patch's "ver".
class SelfUpdate : public LauncherTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first: the lines below already use its folders and its running
        // server.
        LauncherTest::SetUp();
        WriteFile(dataroot / "info" / "ver.json", R"({"platform":"android","logicVersion":"1.0.0"})");
        WriteFile(dataroot / "info" / "version.json", nlohmann::json{{"ResUrl", remote->Url("/")}}.dump());
        WriteFile(dataroot / "launch" / "launchaotupdate.korel3d", builtinArchive);
        // Neither folder is created here, so a test can tell from its existence whether an attempt
        // got as far as making it.
        scratch = persistent / "tmpDL" / "AotUpdate" / "launchaotupdate";
        patchRoot = persistent / "AotUpdate";
    }

    // Publishes a patch whose archive entry holds `archive`; the map names `mapped` for it (no map: empty).
    void Publish(const std::string& archive, std::optional<std::string> mapped = std::string("ab/") + "cdef.korel3d",
                 const std::string& archivePath = "launch/launchaotupdate.korel3d")
    {
        // The member is overwritten by each call. A test that publishes twice and still needs the
        // first MD5 has to save it in between.
        archiveMd5 = Md5Of(archive);
        nlohmann::json files = nlohmann::json::array();
        // Without a map, mapText and mapMd5 keep what an earlier call left in them, so they mean
        // something only after a call with a map.
        if (mapped) {
            mapText = nlohmann::json{{"launch/launchupdate.korel3d", "u1.korel3d"}, {"launch/launchaotupdate.korel3d", *mapped}}.dump();
            mapMd5 = Md5Of(mapText);
            WriteFile(remoteDir / "v7" / ("6716fa86a8799c699e893b43a51d30e4_" + mapMd5 + ".bytes"), mapText);
            files.push_back({{"path", kMapEntry}, {"md5", mapMd5}, {"size", mapText.size()}});
        }
        // The file on the server is named after the MD5, not after archivePath: the path only
        // identifies the entry in the patch, the MD5 leads to the download.
        files.push_back({{"path", archivePath}, {"md5", archiveMd5}, {"size", archive.size()}});
        WriteFile(remoteDir / "v7" / (archiveMd5 + ".korel3d"), archive);
        PublishPatchText(nlohmann::json{{"ver", "v7"}, {"p", 1}, {"files", files}}.dump());
    }
    // Replaces just the patch text; files published earlier under v7 stay on the server. Tests use
    // this to combine real downloads with a hand-written patch.
    void PublishPatchText(const std::string& text) { WriteFile(remoteDir / "1.0.0" / "patch.json", text); }

    // Keeps each value the two callbacks receive, in order, so that a repeated or absent report
    // shows up as well as a wrong one.
    struct Reports {
        std::vector<bool> restarted, downloadFailed;
    };
    // Runs a single attempt without the retry dialog. The callbacks write into r by reference, so
    // the routine has to be finished when Run returns.
    Reports Attempt()
    {
        Reports r;
        Run(LoadDllAccess::TryCheckAndUpdateAotUpdaterOnce(*Launcher(), [&](bool v) { r.restarted.push_back(v); },
                                                          [&](bool v) { r.downloadFailed.push_back(v); }),
            Launcher());
        return r;
    }
    std::vector<std::string> ScratchFiles()
    {
        std::vector<std::string> names;
        // With the error code a scratch folder that does not exist gives an empty list instead of
        // an exception, so an empty result does not tell a cleared folder from a removed one.
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(scratch, ec))
            if (e.is_regular_file()) names.push_back(fs::relative(e.path(), scratch).string());
        // Directory iteration has no defined order; sorting makes the list comparable with a
        // literal one.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string PatchFile(const std::string& rel) { return fs::exists(patchRoot / rel) ? ReadFile(patchRoot / rel) : "<none>"; }

    // The archives are plain text because the update compares and copies bytes and never has to
    // open them here. What matters is that the two differ, and so do their MD5s.
    const std::string builtinArchive = "builtin archive v1";
    const std::string newArchive = "downloaded archive v2";
    std::string archiveMd5, mapText, mapMd5;
    fs::path scratch, patchRoot;
};

// Both callbacks are called with false at the start of an attempt and with true once the event
// happens. One false therefore means "did not happen", and false followed by true means it was
// reported exactly once.
const std::vector<bool> kNothing{false};
const std::vector<bool> kReported{false, true};

TEST_F(SelfUpdate, VersionInfoMissing)
{
    WriteFile(dataroot / "info" / "version.json", "{}");
    // A leftover in the scratch folder shows how far the attempt got: the folder is cleared only
    // after the patch has been read, so here the file must survive.
    WriteFile(scratch / "old", "x");
    auto r = Attempt();
    EXPECT_EQ(r.restarted, kNothing);
    EXPECT_EQ(r.downloadFailed, kNothing);
    EXPECT_TRUE(log->Contains("[LoadDll] skip launchaotupdate self update, version info missing."));
    EXPECT_EQ(ScratchFiles(), std::vector<std::string>{"old"});
    EXPECT_FALSE(fs::exists(patchRoot));
    EXPECT_EQ(remote->TotalHits(), 0);
}

TEST_F(SelfUpdate, PatchTextMissingOrEmpty)
{
    WriteFile(scratch / "old", "x");
    // The order matters: the first pass needs a server without a patch, and the file written for
    // the second pass stays there.
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty" : "missing");
        if (empty) PublishPatchText("");
        log->Clear();
        auto r = Attempt();
        EXPECT_EQ(r.restarted, kNothing);
        // A patch that cannot be had counts as a failed download, which is what makes the loop
        // offer a retry.
        EXPECT_EQ(r.downloadFailed, kReported);
        EXPECT_TRUE(log->Contains("[LoadDll] launchaotupdate self update remote patch missing: " + remote->Url("/1.0.0/patch.json")));
        EXPECT_EQ(ScratchFiles(), std::vector<std::string>{"old"});
        EXPECT_FALSE(fs::exists(patchRoot));
    }
}

TEST_F(SelfUpdate, PatchUnreadable)
{
    WriteFile(scratch / "old", "x");
    // Broken JSON, a number as "ver", a null "p" and an array at the top level: each arrives
    // intact but cannot be read as a patch.
    for (const char* text : {"{not json", R"({"ver":3})", R"({"p":null})", "[]"}) {
        SCOPED_TRACE(text);
        PublishPatchText(text);
        log->Clear();
        auto r = Attempt();
        EXPECT_EQ(r.restarted, kNothing);
        // Unlike a failed fetch, an unreadable patch is not reported as a download failure, so the
        // player is not asked to retry and the boot goes on.
        EXPECT_EQ(r.downloadFailed, kNothing);
        EXPECT_TRUE(log->ContainsPart("[LoadDll] parse remote patch failed: "));
        EXPECT_EQ(ScratchFiles(), std::vector<std::string>{"old"});
        EXPECT_FALSE(fs::exists(patchRoot));
    }
}

TEST_F(SelfUpdate, MapDownloadFailed)
{
    Publish(newArchive);
    // The patch still names the map, so the attempt passes the parsing step and fails at its first
    // file download.
    fs::remove(remoteDir / "v7" / ("6716fa86a8799c699e893b43a51d30e4_" + mapMd5 + ".bytes"));
    WriteFile(scratch / "old", "x");
    auto r = Attempt();
    EXPECT_EQ(r.downloadFailed, kReported);
    EXPECT_EQ(r.restarted, kNothing);
    EXPECT_TRUE(log->ContainsPart("[LoadDll] download failed: " + remote->Url("/v7/6716fa86a8799c699e893b43a51d30e4_" + mapMd5 + ".bytes") + " error:"));
    // The patch folder has been made by this point, but nothing may be in it before the downloads
    // succeed.
    EXPECT_TRUE(fs::is_directory(patchRoot));
    EXPECT_TRUE(fs::is_empty(patchRoot));
    EXPECT_FALSE(fs::exists(scratch / "old"));  // the scratch folder starts afresh
}

TEST_F(SelfUpdate, MapWithAWrongMd5FailsTheDownload)
{
    Publish(newArchive);
    // The name on the server still carries the right MD5 and only the content differs, so the
    // check has to hash the received bytes rather than go by the name.
    WriteFile(remoteDir / "v7" / ("6716fa86a8799c699e893b43a51d30e4_" + mapMd5 + ".bytes"), "tampered");
    auto r = Attempt();
    EXPECT_EQ(r.downloadFailed, kReported);
    EXPECT_TRUE(log->ContainsPart("[LoadDll] md5 mismatch: "));
    EXPECT_EQ(PatchFile("launch_abmd5map.bytes"), "<none>");
}

TEST_F(SelfUpdate, NoArchiveEntry)
{
    Publish(newArchive);
    // Publish has put the map on the server; this text replaces the patch with one that lists the
    // map alone.
    PublishPatchText(nlohmann::json{{"ver", "v7"}, {"files", {{{"path", kMapEntry}, {"md5", mapMd5}}}}}.dump());
    auto r = Attempt();
    EXPECT_EQ(r.restarted, kNothing);
    EXPECT_EQ(r.downloadFailed, kNothing);
    // The mapped path in the message proves that the map was downloaded and parsed before the
    // missing archive entry ended the attempt.
    EXPECT_TRUE(log->Contains("[LoadDll] remote patch has no launchaotupdate, continue normal startup. mapped:ab/cdef.korel3d"));
    // The map stays in the scratch folder: without an archive to go with it, it is not installed.
    EXPECT_EQ(ScratchFiles(), std::vector<std::string>{"6716fa86a8799c699e893b43a51d30e4_" + mapMd5 + ".bytes"});
    EXPECT_EQ(PatchFile("launch_abmd5map.bytes"), "<none>");
}

TEST_F(SelfUpdate, ArchiveEntryWithoutMd5)
{
    Publish(newArchive, std::nullopt);
    // An entry for the archive exists but gives no usable MD5, and the attempt ends as if there
    // were no entry: no failure is reported and the boot continues.
    PublishPatchText(R"({"ver":"v7","files":[{"path":"launch/launchaotupdate.korel3d","md5":""}]})");
    auto r = Attempt();
    EXPECT_EQ(r.downloadFailed, kNothing);
    EXPECT_TRUE(log->Contains("[LoadDll] remote patch has no abmd5map, save launchaotupdate fallback path only."));
    EXPECT_TRUE(log->Contains("[LoadDll] remote patch has no launchaotupdate, continue normal startup. mapped:"));
}

TEST_F(SelfUpdate, ArchiveCurrentInstallsTheMapOnly)
{
    // The published archive is the builtin one, so its MD5 matches what the launcher already has.
    // The map is still new and gets installed, but that alone is no reason to restart.
    Publish(builtinArchive);
    auto r = Attempt();
    EXPECT_EQ(r.restarted, kNothing);
    EXPECT_EQ(r.downloadFailed, kNothing);
    EXPECT_TRUE(log->Contains("[LoadDll] launchaotupdate is up to date: " + Md5Of(builtinArchive)));
    EXPECT_EQ(PatchFile("launch_abmd5map.bytes"), mapText);
    EXPECT_TRUE(ScratchFiles().empty());
    // The comparison is made before the download, so the archive must not be requested at all.
    EXPECT_EQ(remote->Hits("/v7/" + archiveMd5 + ".korel3d"), 0);
    EXPECT_FALSE(korel::AppProcess::restartScheduled());
}

TEST_F(SelfUpdate, ArchiveDownloadFailedKeepsTheInstalledMap)
{
    // The map must not get ahead of the archive it points to. The new map is already in the
    // scratch folder when the archive fails, yet the installed one has to stay.
    WriteFile(patchRoot / "launch_abmd5map.bytes", "installed map");
    for (bool tampered : {false, true}) {
        SCOPED_TRACE(tampered ? "wrong md5" : "missing");
        // Publishing again in each pass puts back the archive that the previous pass removed,
        // before this pass spoils it in its own way.
        Publish(newArchive);
        if (tampered)
            WriteFile(remoteDir / "v7" / (archiveMd5 + ".korel3d"), "tampered archive");
        else
            fs::remove(remoteDir / "v7" / (archiveMd5 + ".korel3d"));
        auto r = Attempt();
        EXPECT_EQ(r.restarted, kNothing);
        EXPECT_EQ(r.downloadFailed, kReported);
        EXPECT_EQ(PatchFile("launch_abmd5map.bytes"), "installed map");
        EXPECT_EQ(PatchFile("launch/launchaotupdate.korel3d"), "<none>");
        auto scratchFiles = ScratchFiles();
        EXPECT_NE(std::find(scratchFiles.begin(), scratchFiles.end(), "6716fa86a8799c699e893b43a51d30e4_" + mapMd5 + ".bytes"),
                  scratchFiles.end());
        EXPECT_FALSE(korel::AppProcess::restartScheduled());
    }
}

TEST_F(SelfUpdate, ArchiveInstalledAndRestartRequested)
{
    Publish(newArchive);
    auto r = Attempt();
    EXPECT_EQ(r.restarted, kReported);
    EXPECT_EQ(r.downloadFailed, kNothing);
    // One download ends up under three names: its MD5 name, the fixed launch path and the path the
    // map gives, here ab/cdef.korel3d. The map itself is the fourth installed file.
    EXPECT_EQ(PatchFile(archiveMd5 + ".korel3d"), newArchive);
    EXPECT_EQ(PatchFile("launch/launchaotupdate.korel3d"), newArchive);
    EXPECT_EQ(PatchFile("ab/cdef.korel3d"), newArchive);
    EXPECT_EQ(PatchFile("launch_abmd5map.bytes"), mapText);
    EXPECT_TRUE(ScratchFiles().empty());
    EXPECT_TRUE(log->Contains("[LoadDll] launchaotupdate updated, restart android."));
    EXPECT_TRUE(korel::AppProcess::restartScheduled());
    EXPECT_TRUE(korel::AppProcess::killed());
    EXPECT_TRUE(korel::Engine::quitRequested());
    // The restart goes through Java objects; a count above zero would mean that a reference to one
    // of them was not released.
    EXPECT_EQ(korel::AndroidJavaObject::LiveReferences(), 0);
    // The restart comes after the report.
    EXPECT_LT(log->IndexOf("[LoadDll] launchaotupdate updated, restart android."), int(log->entries().size()));
}

// The installed copies share the archive's file; a later install replaces names and never writes through them,
// so the earlier archive under its MD5 name keeps its bytes.
TEST_F(SelfUpdate, ANewerArchiveLeavesTheTwinsOfTheEarlierOneAsTheyWere)
{
    Publish(newArchive);
    Attempt();
    // The second Publish overwrites archiveMd5, so the first name is saved for the check on the
    // earlier archive.
    const std::string firstMd5 = archiveMd5;
    // Clears the restart request of the first attempt, so that the second one starts from a clean
    // process state.
    korel::AppProcess::Reset();
    const std::string newer = "downloaded archive v3, a little longer";
    Publish(newer);
    auto r = Attempt();
    EXPECT_EQ(r.restarted, kReported);
    EXPECT_EQ(PatchFile(firstMd5 + ".korel3d"), newArchive);
    EXPECT_EQ(PatchFile(archiveMd5 + ".korel3d"), newer);
    EXPECT_EQ(PatchFile("launch/launchaotupdate.korel3d"), newer);
    EXPECT_EQ(PatchFile("ab/cdef.korel3d"), newer);
}

TEST_F(SelfUpdate, TheNextAttemptFindsTheInstalledArchiveCurrent)
{
    Publish(newArchive);
    Attempt();
    korel::AppProcess::Reset();
    // With the map gone, the launch archive can be recognised only by its MD5 name in the patch
    // folder. The attempt must also put the map back, although it has no archive to install.
    fs::remove(patchRoot / "launch_abmd5map.bytes");
    log->Clear();
    auto r = Attempt();  // the local map is not loaded: the file under its MD5 name answers
    EXPECT_EQ(r.restarted, kNothing);
    EXPECT_TRUE(log->Contains("[LoadDll] launchaotupdate is up to date: " + archiveMd5));
    EXPECT_EQ(PatchFile("launch_abmd5map.bytes"), mapText);
    EXPECT_FALSE(korel::AppProcess::restartScheduled());
}

TEST_F(SelfUpdate, WithoutAMapTheArchiveIsStillInstalled)
{
    Publish(newArchive, std::nullopt);
    auto r = Attempt();
    EXPECT_EQ(r.restarted, kReported);
    EXPECT_TRUE(log->Contains("[LoadDll] remote patch has no abmd5map, save launchaotupdate fallback path only."));
    EXPECT_EQ(PatchFile(archiveMd5 + ".korel3d"), newArchive);
    EXPECT_EQ(PatchFile("launch/launchaotupdate.korel3d"), newArchive);
    EXPECT_EQ(PatchFile("launch_abmd5map.bytes"), "<none>");
    // Lists the whole patch folder rather than probing known names, so an unexpected extra copy
    // fails the test too.
    std::vector<std::string> all;
    for (auto& e : fs::recursive_directory_iterator(patchRoot))
        if (e.is_regular_file()) all.push_back(fs::relative(e.path(), patchRoot).string());
    std::sort(all.begin(), all.end());
    // The MD5 name sorts first, since every hex digit comes before the "l" of "launch".
    EXPECT_EQ(all, (std::vector<std::string>{archiveMd5 + ".korel3d", "launch/launchaotupdate.korel3d"}));
}

TEST_F(SelfUpdate, MappedPathEqualToTheDownloadNameIsNotCopiedOntoItself)
{
    // The map sends the archive to the very name it is installed under, so source and destination
    // of the mapped copy would be one file. The content must come through whole.
    Publish(newArchive, Md5Of(newArchive) + ".korel3d");
    auto r = Attempt();
    EXPECT_EQ(r.restarted, kReported);
    EXPECT_EQ(PatchFile(archiveMd5 + ".korel3d"), newArchive);
    EXPECT_EQ(PatchFile("launch/launchaotupdate.korel3d"), newArchive);
}

TEST_F(SelfUpdate, UnsafeDownloadNamesAreNeverWritten)
{
    // The MD5 text becomes part of a file name. From the scratch folder, "../../../escaped" climbs
    // past launchaotupdate, AotUpdate and tmpDL and would land at persistent/escaped.korel3d.
    struct Case {
        const char* name;
        std::string patch;
    } cases[] = {
        {"archive name with ..", R"({"ver":"v7","files":[{"path":"launch/launchaotupdate.korel3d","md5":"../../../escaped"}]})"},
        {"archive name absolute", R"({"ver":"v7","files":[{"path":"launch/launchaotupdate.korel3d","md5":"/tmp/escaped"}]})"},
        {"map name with ..", R"({"ver":"v7","files":[{"path":")" + kMapEntry + R"(","md5":"/../../../escaped"}]})"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PublishPatchText(c.patch);
        // The hit counter runs on across the cases, so each case compares with the count at its
        // own start.
        int before = remote->TotalHits();
        auto r = Attempt();
        // A refused name is treated like a failed download, and it is refused before any request
        // for that file goes out.
        EXPECT_EQ(r.downloadFailed, kReported);
        EXPECT_EQ(r.restarted, kNothing);
        EXPECT_EQ(remote->TotalHits(), before + 1);  // only the patch itself was fetched
        EXPECT_FALSE(fs::exists(root / "escaped.korel3d"));
        EXPECT_FALSE(fs::exists(persistent / "escaped.korel3d"));
        EXPECT_FALSE(fs::exists("/tmp/escaped.korel3d"));
    }
}

TEST_F(SelfUpdate, AMappedPathThatNamesAFolderIsRefusedBeforeAnyWrite)
{
    // Each mapped path either is a folder, as "launch" and "." are, or would need a folder where
    // the install puts a file. Only the mapped copy is dropped; the rest of the install goes on.
    struct Case {
        std::string mapped;
        const char* folderOnDisk;  // made before the attempt, under the patch root
    };
    // Computed here because one of the cases needs the MD5 before Publish has set archiveMd5.
    const std::string md5 = Md5Of(newArchive);
    const Case cases[] = {
        {"launch", nullptr},
        {".", nullptr},
        {"launch/", nullptr},
        {"./", nullptr},
        {"launch/.", nullptr},
        {"launch/launchaotupdate.korel3d/inner.korel3d", nullptr},  // through the launch copy
        {"launch_abmd5map.bytes/inner.korel3d", nullptr},           // through the map
        {md5 + ".korel3d/inner.korel3d", nullptr},                  // through the archive itself
        {"ab", "ab"},                                               // a folder already there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mapped);
        // Each case needs an empty patch folder: with the archive of the previous case still
        // there, the attempt would find it current and install nothing.
        fs::remove_all(persistent);
        if (c.folderOnDisk) fs::create_directories(patchRoot / c.folderOnDisk);
        Publish(newArchive, c.mapped);
        korel::AppProcess::Reset();
        auto r = Attempt();
        EXPECT_EQ(r.restarted, kReported);
        EXPECT_EQ(r.downloadFailed, kNothing);
        EXPECT_EQ(PatchFile(archiveMd5 + ".korel3d"), newArchive);
        EXPECT_EQ(PatchFile("launch/launchaotupdate.korel3d"), newArchive);
        EXPECT_EQ(PatchFile("launch_abmd5map.bytes"), mapText);
        EXPECT_TRUE(korel::AppProcess::restartScheduled());
        // The path has to be turned down by looking at it, not by a write that was tried and
        // failed. The log is not cleared between cases, so this covers the earlier ones as well.
        EXPECT_FALSE(log->ContainsPart("cannot write"));
    }
}

TEST_F(SelfUpdate, UnsafeMappedPathGetsNoCopy)
{
    // Seen from the patch folder, the path leads out of the persistent folder. A bad mapped path
    // costs only that copy, whereas a bad download name fails the whole attempt.
    Publish(newArchive, std::string("../../escaped.korel3d"));
    auto r = Attempt();
    EXPECT_EQ(r.restarted, kReported);
    EXPECT_EQ(PatchFile("launch/launchaotupdate.korel3d"), newArchive);
    EXPECT_FALSE(fs::exists(root / "escaped.korel3d"));
    EXPECT_FALSE(fs::exists(persistent / "escaped.korel3d"));
}

// The retry loop.
class SelfUpdateLoop : public SelfUpdate {
protected:
    // Runs the loop to its end and collects what it reports. As with a single attempt, false comes
    // first and true follows only if a restart was requested.
    std::vector<bool> Loop()
    {
        std::vector<bool> finished;
        Run(LoadDllAccess::CheckAndUpdateAotUpdaterThenRestart(*Launcher(), [&](bool v) { finished.push_back(v); }), Launcher());
        return finished;
    }
};

TEST_F(SelfUpdateLoop, EditorModeSkipsEverything)
{
    korel::Application::SetEditor(true);
    Publish(newArchive);
    EXPECT_EQ(Loop(), kNothing);
    EXPECT_EQ(remote->TotalHits(), 0);
    EXPECT_FALSE(fs::exists(patchRoot));
    // Even the log stays empty, so the editor check comes before the first message of the loop.
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(SelfUpdateLoop, RestartEndsTheLoopWithTrue)
{
    Publish(newArchive);
    EXPECT_EQ(Loop(), kReported);
    EXPECT_TRUE(korel::AppProcess::restartScheduled());
}

TEST_F(SelfUpdateLoop, NothingToDoEndsTheLoop)
{
    Publish(builtinArchive);
    EXPECT_EQ(Loop(), kNothing);
    // One fetch shows that a run with nothing to install is final and does not go round again.
    EXPECT_EQ(remote->Hits("/1.0.0/patch.json"), 1);
}

TEST_F(SelfUpdateLoop, WithoutALiveViewAFailureContinuesTheBoot)
{
    auto finished = Loop();  // no patch on the server
    EXPECT_EQ(finished, kNothing);
    // The positions show the order: the loop first announces the dialog and then gives up, because
    // there is no view that could show it. The single patch request below confirms that it did not
    // retry unasked.
    int failed = log->IndexOf("[LoadDll] launchaotupdate self update failed, show retry dialog.");
    int gaveUp = log->IndexOf("[LoadDll] user did not confirm launchaotupdate retry, continue with local/builtin assets.");
    EXPECT_GE(failed, 0);
    EXPECT_GT(gaveUp, failed);
    EXPECT_EQ(remote->Hits("/1.0.0/patch.json"), 1);
}

TEST_F(SelfUpdateLoop, ATapOnTheLiveDialogStartsANewAttempt)
{
    // Declared before the loop is started, since the loop reports into it across many frames.
    std::vector<bool> finished;
    auto handle = StartRetryLoopWithLiveView(finished);

    // No patch yet: the attempt fails and the dialog waits for the player.
    korel::GameObject* ok = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (ok = korel::GameObject::Find("okBtn")) != nullptr; }));
    // Letting frames pass without a tap shows that the loop neither retries nor gives up by
    // itself.
    RunFrames(30);
    EXPECT_FALSE(handle.done());
    EXPECT_EQ(remote->Hits("/1.0.0/patch.json"), 1);
    EXPECT_TRUE(log->Contains("[LoadDll] launchaotupdate self update failed, show retry dialog."));

    // Tapped again while still failing: another attempt and the dialog once more.
    auto tap = [&] {
        auto* rect = dynamic_cast<korel::RectTransform*>(ok->transform());
        // The tap is only queued here and takes effect in a later frame, so each use is followed
        // by RunUntil.
        korel::Input::QueueTap(rect->WorldRect().center());
    };
    tap();
    ASSERT_TRUE(RunUntil([&] { return remote->Hits("/1.0.0/patch.json") == 2; }));
    ASSERT_TRUE(RunUntil([&] { return korel::GameObject::Find("okBtn") != nullptr; }));
    RunFrames(5);
    EXPECT_FALSE(handle.done());

    // The patch appears; the next tap's attempt installs it and the loop ends with the restart.
    Publish(newArchive);
    tap();
    ASSERT_TRUE(RunUntil([&] { return handle.done(); }));
    EXPECT_EQ(finished, kReported);
    // Three requests and two dialogs: the first two attempts failed and asked, the third succeeded
    // and had nothing to ask.
    EXPECT_EQ(remote->Hits("/1.0.0/patch.json"), 3);
    EXPECT_EQ(log->Count("[LoadDll] launchaotupdate self update failed, show retry dialog."), 2u);
    EXPECT_FALSE(log->ContainsPart("user did not confirm"));
    EXPECT_TRUE(korel::AppProcess::restartScheduled());
}

// A kill at any step of an install leaves every destination with its old or its new content, and the next
// attempt completes the install and restarts into it.
TEST_F(SelfUpdate, AKillAtAnyInstallStepLeavesWholeFiles)
{
    // Longer than the new archive, so that an overwrite in place would leave some of the old tail
    // behind and match neither content.
    const std::string oldArchive = "archive v1 installed earlier, longer than the new one";
    const std::string oldMap = R"({"launch/launchaotupdate.korel3d":"ab/cdef.korel3d"})";
    Publish(newArchive);
    const std::vector<std::string> destinations = {archiveMd5 + ".korel3d", "launch/launchaotupdate.korel3d", "ab/cdef.korel3d",
                                                   "launch_abmd5map.bytes"};
    // The children are forked: the server runs in a process of its own, so none of its threads is caught mid-lock.
    remote.reset();
    RemoteProcess server(remoteDir);
    ASSERT_NE(server.port, 0);
    // The new server listens on its own port, so the version file has to point there before the
    // first child starts.
    WriteFile(dataroot / "info" / "version.json", nlohmann::json{{"ResUrl", server.Url("/")}}.dump());
    // There is no upper bound: the kill moves one step further in each pass, until a child gets
    // through all its steps and exits by itself.
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE("killed at step " + std::to_string(killAt));
        fs::remove_all(persistent);
        // Every destination starts with old content, even the one named after the new MD5, so a
        // matching name alone must not make the archive count as current.
        for (auto& d : destinations) WriteFile(patchRoot / d, d == "launch_abmd5map.bytes" ? oldMap : oldArchive);
        pid_t pid = fork();
        if (pid == 0) {
            int step = 0;
            korel::DurableFile::SetStepHook([&](const char*) {
                // SIGKILL cannot be caught, so no destructor or cleanup runs in the child, just as
                // when the system ends the app.
                if (++step == killAt) raise(SIGKILL);
            });
            auto h = korel::Scheduler::Start(Launcher(), LoadDllAccess::TryCheckAndUpdateAotUpdaterOnce(*Launcher(), nullptr, nullptr));
            bool ended = RunUntil([&] { return h.done(); });
            // Leaves without destructors or exit handlers, which would otherwise tear down the
            // fixture the parent is still using. Code 3 means that the attempt did not end in
            // time.
            _exit(ended ? 0 : 3);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        for (auto& d : destinations) {
            std::string now = PatchFile(d);
            std::string old = d == "launch_abmd5map.bytes" ? oldMap : oldArchive;
            std::string fresh = d == "launch_abmd5map.bytes" ? mapText : newArchive;
            EXPECT_TRUE(now == old || now == fresh) << d << " holds " << now.size() << " bytes";
        }
        if (killed) {
            // The next start's attempt: it finishes what was begun (or downloads again) and restarts, or, killed
            // after the install was complete, finds it current.
            pid_t next = fork();
            if (next == 0) {
                std::vector<bool> restarted;
                auto h = korel::Scheduler::Start(
                    Launcher(), LoadDllAccess::TryCheckAndUpdateAotUpdaterOnce(
                                    *Launcher(), [&](bool v) { restarted.push_back(v); }, nullptr));
                bool ended = RunUntil([&] { return h.done(); });
                // Restart state and log live in the memory of each child, so the child must judge
                // the outcome itself and pass it on as its exit code: 0 for success, 4 for a wrong
                // ending.
                bool restartedInto = restarted == kReported && korel::AppProcess::restartScheduled();
                bool current = restarted == kNothing && log->Contains("[LoadDll] launchaotupdate is up to date: " + archiveMd5);
                _exit(!ended ? 3 : restartedInto || current ? 0 : 4);
            }
            waitpid(next, &status, 0);
            ASSERT_TRUE(WIFEXITED(status)) << "the attempt after the kill died";
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the attempt after the kill did not restart";
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            // The pass without a kill is one past the last step. Ending with killAt at 15 would
            // mean 14 steps, so this asks for at least that many.
            EXPECT_GT(killAt, 14);  // every step of the record and the four installs was reached
        }
        for (auto& d : destinations) EXPECT_EQ(PatchFile(d), d == "launch_abmd5map.bytes" ? mapText : newArchive) << d;
        // The install record has served its purpose once the files are in place; left behind, it
        // would make the next start look for an interrupted install.
        EXPECT_FALSE(fs::exists(persistent / "tmpDL" / "AotUpdate" / "launchaotupdate.install"));
        if (!killed) break;
    }
}

TEST_F(SelfUpdate, AnInstallRecordWhoseFilesAreGoneIsDroppedAndTheAttemptGoesOn)
{
    Publish(newArchive);
    // The record lies beside the scratch folder, not in it, so clearing the scratch folder does
    // not remove it.
    const fs::path record = persistent / "tmpDL" / "AotUpdate" / "launchaotupdate.install";
    struct Case {
        const char* name;
        std::string text;
        // Null stands for a record that is rejected as unreadable; the first case is readable and
        // fails later, when its files are looked for.
        const char* warning;
    } cases[] = {
        {"files gone",
         nlohmann::json{{"md5", archiveMd5}, {"file", archiveMd5 + ".korel3d"}, {"mapped", ""}, {"map", ""}, {"mapMd5", ""}}.dump(),
         "[LoadDll] interrupted launchaotupdate install lost its files, download again."},
        {"not a record", "{\"md5\":", nullptr},
        {"a name out of the scratch folder",
         nlohmann::json{{"md5", archiveMd5}, {"file", "../../escaped"}, {"mapped", ""}, {"map", ""}, {"mapMd5", ""}}.dump(), nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(persistent);
        WriteFile(record, c.text);
        log->Clear();
        korel::AppProcess::Reset();
        auto r = Attempt();
        if (c.warning)
            EXPECT_TRUE(log->Contains(c.warning));
        else
            EXPECT_TRUE(log->Contains("[LoadDll] unreadable launchaotupdate install record removed: " + record.string()));
        EXPECT_FALSE(fs::exists(record));
        // The attempt went on and installed afresh.
        EXPECT_EQ(r.restarted, kReported);
        EXPECT_EQ(PatchFile("launch/launchaotupdate.korel3d"), newArchive);
        // The files must come from a new download, not from a resumed install.
        EXPECT_FALSE(log->Contains("[LoadDll] finished an interrupted launchaotupdate install."));
    }
}

TEST_F(SelfUpdateLoop, StaleTemporaryFilesAreSweptAtStart)
{
    // A stale name is a dot, a base name, ".tmp-" and six letters or digits. The sweep reaches
    // subfolders of the patch folder and the folder that holds the install record.
    const std::vector<fs::path> stale = {patchRoot / ".launch_abmd5map.bytes.tmp-Ab12Cd", patchRoot / "launch" / ".x.korel3d.tmp-000000",
                                         persistent / "tmpDL" / "AotUpdate" / ".launchaotupdate.install.tmp-zzZZ99"};
    // Each differs in one point: five characters at the end, no leading dot, no base name, a dash
    // among the six, a folder outside the sweep, and an ordinary file.
    const std::vector<fs::path> kept = {patchRoot / ".x.tmp-12345", patchRoot / "x.tmp-ABCDEF", patchRoot / ".tmp-ABCDEF",
                                        patchRoot / ".x.tmp-ABC-EF", persistent / ".version.json.tmp-ABCDEF", patchRoot / "launch" / "a.korel3d"};
    for (auto& p : stale) WriteFile(p, "partial");
    for (auto& p : kept) WriteFile(p, "keep");
    // The name fits the pattern, but it is a folder, and the sweep removes regular files only.
    fs::create_directories(patchRoot / ".folder.tmp-ABCDEF");
    Loop();  // no patch on the server: the sweep alone
    for (auto& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
    for (auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::is_directory(patchRoot / ".folder.tmp-ABCDEF"));
    EXPECT_TRUE(log->Contains("[LoadDll] removed 3 stale temporary files."));
}
