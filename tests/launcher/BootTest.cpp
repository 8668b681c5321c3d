/*
 * Runs the launcher's whole start: a test lays out maps, archives and version files on disk, adds
 * the LoadDll component to an object and steps frames until a registry size, a log line or a
 * scheduled restart shows that the boot got there. The outcome is then read from the log, the
 * static registry and the maps. Files must be in place before the component is added, because the
 * boot begins from there. Damaged or absent files are expected to cost a log line and a fallback,
 * not the boot.
 */
#include "LauncherFixture.h"

#include <korel/net/WebRequest.h>
#include <korel/platform/AndroidJava.h>
#include <korel/platform/AppProcess.h>
#include <korel/platform/Digest.h>

using namespace launcher_test;
using Access = LoadDllAccess;
namespace fs = std::filesystem;

namespace {

// The position of each expected line in the log, in order; -1 where one is missing or out of order.
std::vector<int> Positions(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    // Each search starts behind the previous match, and a line that is not found leaves that start
    // where it was, so the lines after it can still match. Log a, b, c with expected a, c, b gives
    // 0, 2, -1, because the search for b starts at 3.
    std::vector<int> out;
    size_t from = 0;
    for (auto& e : expected) {
        int found = -1;
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i] == e) {
                found = int(i);
                from = i + 1;
                break;
            }
        out.push_back(found);
    }
    return out;
}

// The last line of a boot that has no main scene archive, which the tests wait for as its end.
constexpr const char* kNoMainScene = "[LoadDll] prefabAb is null; skip deferred unload.";

class Boot : public LauncherTest {};

}  // namespace

TEST_F(Boot, FreshInstallLoadsTheMapsThenTheThreeArchives)
{
    const char* keys[] = {"launchupdate", "launchassemble", "launchmainscene"};
    nlohmann::json map = nlohmann::json::object();
    int blocks = 0;
    for (const char* key : keys) {
        std::string mapped = std::string("md5of") + key + ".korel3d";
        // Maps for example "launch/launchupdate.korel3d" to "md5oflaunchupdate.korel3d". The
        // archives get 1, 2 and 3 prefix blocks, so each one needs a different offset (13, 26 and
        // 39) to load.
        map[std::string("launch/") + key + ".korel3d"] = mapped;
        WriteFile(dataroot / mapped, Archive(key, ++blocks));
    }
    WriteFile(FullMapPath(), map.dump());
    korel::Application::SetEditor(true);  // no self-update

    auto* go = korel::GameObject::Create("Launch");
    go->AddComponent<LoadDll>();
    RunUntil([] { return Access::registry().size() == 3; });

    std::string sa = korel::Application::streamingAssetsPath();
    std::string url2 = Access::GetBuiltinDataRootUrl("6716fa86a8799c699e893b43a51d30e4.bytes");
    // The 3 in the two map lines is the number of entries in the one map written above, which
    // serves first as the local map and then as the built-in one. The archive paths must come
    // after both and carry the mapped names.
    auto positions = Positions(log->Texts(), {
                                                 "KorelWebRequest AotUpdate map: empty",
                                                 "[LoadDll] 本地 md5 映射加载成功：3 path:" + url2,
                                                 "[LoadDll] 复用包内完整 md5 映射作为 builtin：3",
                                                 "ab load path " + sa + "/dataroot/md5oflaunchupdate.korel3d",
                                                 "ab load path " + sa + "/dataroot/md5oflaunchassemble.korel3d",
                                                 "ab load path " + sa + "/dataroot/md5oflaunchmainscene.korel3d",
                                             });
    for (size_t i = 0; i < positions.size(); ++i) EXPECT_GE(positions[i], 0) << "line " << i;
    for (const char* key : keys) {
        auto ab = LoadDll::GetAssetBundle(key);
        ASSERT_TRUE(ab.alive()) << key;
        EXPECT_EQ(ab->name(), key);
    }
    // The local map is released once the archives are in.
    EXPECT_FALSE(Access::local());
    // Unlike the local map, the built-in one stays for later look-ups.
    EXPECT_TRUE(Access::builtin());
    for (auto& e : log->entries()) EXPECT_NE(e.level, korel::LogLevel::Error) << e.text;
    // A start-up update that downloaded nothing: the maps were loaded once.
    EXPECT_EQ(log->Count("KorelWebRequest AotUpdate map: empty"), 1u);
}

TEST_F(Boot, MissingArchivesDoNotStopTheBoot)
{
    korel::Application::SetEditor(true);  // no self-update
    auto* go = korel::GameObject::Create("Launch");
    go->AddComponent<LoadDll>();
    // The registry stays empty in this test, so the closing log line is the sign to wait for.
    RunUntil([&] { return log->Contains(kNoMainScene); });
    std::string sa = korel::Application::streamingAssetsPath();
    // The failures must come in load order and before the lines of the game start, which shows
    // that the game start is reached with no archive at all.
    auto positions = Positions(log->Texts(), {"launch ab load failed: " + sa + "/dataroot/launchupdate.korel3d",
                                       "launch ab load failed: " + sa + "/dataroot/launchassemble.korel3d",
                                       "launch ab load failed: " + sa + "/dataroot/launchmainscene.korel3d",
                                       // the game start's own lines
                                       "[qorv] LoadDLL#AssemblyAssetBundle:",
                                       "程序集缺失: AssemblyAssetBundle: updateBundle:", "场景资源加载失败", kNoMainScene});
    for (size_t i = 0; i < positions.size(); ++i) EXPECT_GE(positions[i], 0) << "line " << i;
    EXPECT_TRUE(Access::registry().empty());
}

TEST_F(Boot, DeeplyNestedVersionFilesAreParseFailuresAndTheBootGoesOn)
{
    // The brackets are balanced, so the nesting depth alone makes the text unacceptable. 100000
    // levels is far above the limit of 256 named in the log, and a parser that recursed without a
    // limit could exhaust the stack on it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        const char* what;
        fs::path file;
        std::string text;
        const char* warning;
    };
    // The nested value sits in a different field or file each time. In the last case the platform
    // before it is readable, yet the file as a whole still counts as failed and gives no version
    // info.
    const Case cases[] = {
        {"persistent ResUrl", persistent / "version.json", R"({"ResUrl": )" + deep + "}",
         "[LoadDll] parse platform version failed: "},
        {"built-in ResUrl", dataroot / "info" / "version.json", R"({"ResUrl": )" + deep + "}",
         "[LoadDll] parse platform version failed: "},
        {"platform", dataroot / "info" / "ver.json", R"({"platform": )" + deep + "}", "[LoadDll] parse info/ver.json failed: "},
        {"logicVersion", dataroot / "info" / "ver.json", R"({"platform": "android", "logicVersion": )" + deep + "}",
         "[LoadDll] parse info/ver.json failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case wrote, so that one damaged file is present at a time.
        fs::remove(persistent / "version.json");
        fs::remove_all(dataroot / "info");
        WriteFile(c.file, c.text);
        // Without this the wait below would end at once on the closing line of the previous boot.
        log->Clear();
        auto* go = korel::GameObject::Create("Launch");
        go->AddComponent<LoadDll>();
        RunUntil([&] { return log->Contains(kNoMainScene); });
        EXPECT_TRUE(log->ContainsPart(c.warning));
        EXPECT_TRUE(log->ContainsPart("deeper than 256 levels"));
        EXPECT_TRUE(log->Contains("[LoadDll] skip launchaotupdate self update, version info missing."));
        // Removes the launcher at once, so that it is gone before the next case creates its own.
        korel::DestroyImmediate(go);
    }
}

TEST_F(Boot, AnUnreadablePersistentVersionFileGivesItsWarningAndTheBuiltInOneIsRead)
{
    // A file that exists but fails when read: this process's own memory from address 0.
    fs::create_symlink("/proc/self/mem", persistent / "version.json");
    WriteFile(dataroot / "info" / "version.json", R"({"ResUrl": "file:///nowhere/remote"})");
    auto* go = korel::GameObject::Create("Launch");
    go->AddComponent<LoadDll>();
    RunUntil([&] { return log->Contains(kNoMainScene); });
    EXPECT_TRUE(log->ContainsPart("[LoadDll] read persistent version.json failed: "));
    // The built-in text gave the resource URL: the patch was looked for there.
    EXPECT_TRUE(log->Contains("[LoadDll] launchaotupdate self update remote patch missing: file:///nowhere/remote/1.1.1/patch.json"));
}

TEST_F(Boot, ATruncatedLaunchMapStillLoadsTheArchivesThroughTheBuiltInMap)
{
    // The complete map goes to the built-in place and its first half to the patch root. Half of
    // the text lacks the closing brace, so it cannot parse.
    nlohmann::json map = nlohmann::json::object();
    for (const char* key : {"launchupdate", "launchassemble", "launchmainscene"}) {
        map[std::string("launch/") + key + ".korel3d"] = std::string("md5of") + key + ".korel3d";
        WriteFile(dataroot / (std::string("md5of") + key + ".korel3d"), Archive(key, 1));
    }
    WriteFile(FullMapPath(), map.dump());
    std::string installed = map.dump();
    WriteFile(fs::path(PatchRoot()) / "launch_abmd5map.bytes", installed.substr(0, installed.size() / 2));
    korel::Application::SetEditor(true);  // no self-update

    auto* go = korel::GameObject::Create("Launch");
    go->AddComponent<LoadDll>();
    RunUntil([] { return Access::registry().size() == 3; });
    // The failure is reported with the URL of the damaged file, and the mapped names are then
    // found through the built-in map.
    EXPECT_TRUE(log->ContainsPart("[LoadDll] parse md5 map failed: file://" + PatchRoot() + "/launch_abmd5map.bytes error:"));
    for (const char* key : {"launchupdate", "launchassemble", "launchmainscene"})
        EXPECT_TRUE(LoadDll::GetAssetBundle(key).alive()) << key;
}

TEST_F(Boot, ARequestedRestartEndsTheBootBeforeTheStartUpUpdate)
{
    korel::Application::SetPlatform(korel::RuntimePlatform::Android);
    korel::Application::SetIdentifier("com.korel.demo");
    // The restart flag and the recorded Java calls are static, so they are reset before the test
    // and again at its end to keep other tests apart.
    korel::AppProcess::Reset();
    fs::path remote = TempDir() / "remote";
    const std::string archive = "a newer launcher-update archive";
    korel::Md5 md5;
    md5.Update(archive.data(), archive.size());
    // Both the remote file name and the patch entry use the real MD5 of the content, so that the
    // downloaded archive matches its entry.
    const std::string digest = korel::Md5::ToHex(md5.Final());
    WriteFile(remote / "v7" / (digest + ".korel3d"), archive);
    // The logic version 1.0.0 selects the folder of patch.json, and its "ver" value v7 names the
    // folder that holds the archive itself. ResUrl, written below, points at the root of both.
    WriteFile(remote / "1.0.0" / "patch.json",
              R"({"ver": "v7", "files": [{"path": "launch/launchaotupdate.korel3d", "md5": ")" + digest + R"("}]})");
    WriteFile(dataroot / "info" / "ver.json", R"({"platform": "android", "logicVersion": "1.0.0"})");
    WriteFile(dataroot / "info" / "version.json", R"({"ResUrl": ")" + korel::net::FileUrl(remote.string()) + R"("})");

    auto* go = korel::GameObject::Create("Launch");
    go->AddComponent<LoadDll>();
    RunUntil([] { return korel::AppProcess::restartScheduled(); });
    // Thirty more frames give the boot time to go on, which the checks below would then show.
    RunFrames(30);
    EXPECT_TRUE(log->Contains("[LoadDll] launchaotupdate updated, restart android."));
    // No start-up update, no archive, no game start.
    for (const auto& t : log->Texts()) {
        EXPECT_NE(t.rfind("ab load path ", 0), 0u) << t;
        EXPECT_EQ(t.find("[qorv]"), std::string::npos) << t;
    }
    EXPECT_TRUE(Access::registry().empty());
    // The restart through the Java bridge, in its order.
    std::vector<std::string> members;
    // Keeps the text after the last dot: "android.os.Process.killProcess" gives "killProcess". A
    // call without a dot would stay whole, since npos + 1 is 0.
    for (const auto& call : korel::AppProcess::javaCalls()) members.push_back(call.substr(call.rfind('.') + 1));
    EXPECT_EQ(members, (std::vector<std::string>{"currentActivity", "getPackageManager", "getLaunchIntentForPackage",
                                                 "setFlags", "startActivity", "finish", "myPid", "killProcess"}));
    // Makes the indexes 0 and 7 below valid.
    ASSERT_EQ(korel::AppProcess::javaCalls().size(), 8u);
    EXPECT_EQ(korel::AppProcess::javaCalls()[0], std::string(korel::kPlayerJavaClass) + ".currentActivity");
    EXPECT_EQ(korel::AppProcess::javaCalls()[7], "android.os.Process.killProcess");
    korel::AppProcess::Reset();
}

TEST_F(Boot, ConstructionAndPublicSurface)
{
    auto* l = korel::GameObject::Create("Launch")->AddComponent<QuietLoadDll>();
    EXPECT_EQ(Access::updateAssemblies(*l), std::vector<std::string>{"Assembly-CSharp"});
    EXPECT_FALSE(LoadDll::LaunchHealthNoticeShown());
    LoadDll::MarkLaunchHealthNoticeShown();
    // Destroy is deferred, so a frame has to pass before the object is gone. The notice flag must
    // outlive it, being kept for the process and not in the component.
    korel::Destroy(l->gameObject());
    RunFrames(1);
    EXPECT_TRUE(LoadDll::LaunchHealthNoticeShown());
    // Creating the component alone leaves the static assembly and archive fields unset.
    EXPECT_EQ(LoadDll::CSharpAssembly, nullptr);
    EXPECT_FALSE(LoadDll::AssemblyAssetBundle.isSet());
}
