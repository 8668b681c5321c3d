#include "LauncherFixture.h"

#include "Launch/LoadDll_FileMapText.h"

#include <korel/core/TextCase.h>
#include <korel/platform/Application.h>

using namespace launcher_test;
using Access = LoadDllAccess;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<LoadDll::Md5Map> MapOf(std::initializer_list<std::pair<const std::string, std::string>> entries)
{
    return std::make_shared<LoadDll::Md5Map>(entries);
}

class FileMaps : public LauncherTest {
protected:
    QuietLoadDll* Launcher() { return korel::GameObject::Create("Launch")->AddComponent<QuietLoadDll>(); }
};

}  // namespace

TEST(FileMapPaths, SmallPathOperations)
{
    struct DirCase {
        std::string in, out;
    };
    for (auto& c : std::vector<DirCase>{{"", ""}, {"a/b/", "a/b/"}, {"a/b", "a/b/"}, {"a\\b\\", "a/b/"}, {"a\\b", "a/b/"}})
        EXPECT_EQ(Access::NormalizeDir(c.in), c.out) << c.in;
    for (auto& c : std::vector<DirCase>{{"", ""}, {"Launch\\X.Korel3D", "launch/x.korel3d"}, {"ÄB/Ç", "äb/ç"}})
        EXPECT_EQ(Access::NormalizePath(c.in), c.out) << c.in;

    struct WebCase {
        std::string path;
        bool web;
    };
    for (auto& c : std::vector<WebCase>{{"", false},
                                        {"jar:file:///a.apk!/assets", true},
                                        {"JAR:x", true},
                                        {"http://h/a", true},
                                        {"HtTp://h/a", true},
                                        {"https://h/a", true},
                                        {"HTTPS://h", true},
                                        {"file:///tmp/a", true},
                                        {"FiLe:///tmp/a", true},
                                        {"/tmp/a", false},
                                        {"ftp://h/a", false},
                                        {"http:/h", false},
                                        {"jarx", false}})
        EXPECT_EQ(Access::IsWebRequestPath(c.path), c.web) << c.path;

    for (auto& c : std::vector<WebCase>{{"", false},
                                        {"/sa/dataroot/6716fa86a8799c699e893b43a51d30e4.bytes", true},
                                        {"C:\\SA\\DataRoot\\6716FA86A8799C699E893B43A51D30E4.BYTES", true},
                                        {"jar:file:///a.apk!/assets/dataroot/6716fa86a8799c699e893b43a51d30e4.bytes", true},
                                        {"file:///p/AotUpdate/launch_abmd5map.bytes", false},
                                        {"/sa/6716fa86a8799c699e893b43a51d30e4.bytes", false},
                                        {"/sa/dataroot/6716fa86a8799c699e893b43a51d30e4.json", false}})
        EXPECT_EQ(Access::IsBuiltinFullAbmd5MapPath(c.path), c.web) << c.path;
}

TEST(FileMapLookups, KeysAreNormalisedAndMemberNamesAreNot)
{
    auto map = MapOf({{"launch/launchupdate.korel3d", "aa.korel3d"},
                      {"Launch/Capital.korel3d", "never"},
                      {"info/ver.json", "vv.json"},
                      {"platformassets/ios/launch/onlyios.korel3d", "ios.korel3d"},
                      {"platformassets/android/launch/both.korel3d", "android.korel3d"},
                      {"platformassets/ios/launch/both.korel3d", "ios-both.korel3d"},
                      {"platformassets/window/launch/win.korel3d", "window.korel3d"},
                      {"platformassets/windows/launch/wins.korel3d", "windows.korel3d"},
                      {"platformassets/android/info/ver.json", "no-fallback"}});
    struct Case {
        std::string key;
        std::optional<std::string> plain, launch;
    };
    const Case cases[] = {
        {"launch/launchupdate.korel3d", "aa.korel3d", "aa.korel3d"},
        {"LAUNCH\\LaunchUpdate.KOREL3D", "aa.korel3d", "aa.korel3d"},
        {"Launch/Capital.korel3d", std::nullopt, std::nullopt},
        {"launch/onlyios.korel3d", std::nullopt, "ios.korel3d"},
        {"Launch\\OnlyIos.korel3d", std::nullopt, "ios.korel3d"},
        {"launch/both.korel3d", std::nullopt, "android.korel3d"},
        {"launch/win.korel3d", std::nullopt, "window.korel3d"},
        {"launch/wins.korel3d", std::nullopt, "windows.korel3d"},
        {"info/ver.json", "vv.json", "vv.json"},
        {"ver.json", std::nullopt, std::nullopt},
        {"x/launch/onlyios.korel3d", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::optional<std::string> name = "stale";
        EXPECT_EQ(Access::TryGetMd5Name(c.key, map, name), c.plain.has_value());
        EXPECT_EQ(name, c.plain);
        name = "stale";
        EXPECT_EQ(Access::TryGetLaunchMd5Name(c.key, map, name), c.launch.has_value());
        EXPECT_EQ(name, c.launch);
    }
    std::optional<std::string> name = "stale";
    EXPECT_FALSE(Access::TryGetLaunchMd5Name("launch/launchupdate.korel3d", nullptr, name));
    EXPECT_EQ(name, std::nullopt);
}

TEST_F(FileMaps, PatchLocalPathNeverLeavesThePatchRoot)
{
    WriteFile(fs::path(PatchRoot()) / "launch" / "abc.korel3d", "x");
    std::string inRoot = (fs::path(PatchRoot()) / "launch" / "abc.korel3d").string();
    std::string absent = (fs::path(PatchRoot()) / "launch" / "nope.korel3d").string();
    struct Case {
        std::string name;
        bool mustExist;
        std::string out;
    };
    const Case cases[] = {
        {"", false, ""},
        {"launch/abc.korel3d", true, inRoot},
        {"launch\\abc.korel3d", true, inRoot},
        {"launch/nope.korel3d", true, ""},
        {"launch/nope.korel3d", false, absent},
        {"launch", true, ""},  // a folder is no file
        {"/etc/passwd", false, ""},
        {"/etc/passwd", true, ""},
        {"../persistent/x", false, ""},
        {"launch/../../x", false, ""},
        {"..\\x", true, ""},
    };
    for (auto& c : cases) EXPECT_EQ(Access::GetLaunchPatchLocalPath(c.name, c.mustExist), c.out) << c.name;
}

TEST_F(FileMaps, WebRequestPathOverItsThreeOutcomes)
{
    auto* l = Launcher();
    std::string sa = korel::Application::streamingAssetsPath();
    WriteFile(fs::path(PatchRoot()) / "present.korel3d", "x");

    // Neither map: the archive's own name, flat in the built-in data root.
    EXPECT_EQ(Access::GetWebRequestPath(*l, "Launch/launchupdate.korel3d"), sa + "/dataroot/launchupdate.korel3d");

    Access::local() = MapOf({{"launch/launchupdate.korel3d", "Present.korel3d"},
                             {"launch/launchassemble.korel3d", "launch/Missing.korel3d"},
                             {"platformassets/ios/launch/launchmainscene.korel3d", "sub/Gone.korel3d"}});
    Access::builtin() = MapOf({{"launch/launchassemble.korel3d", "sub/BuiltIn.korel3d"}});
    log->Clear();
    // Mapped and present in the patch root: its plain path.
    EXPECT_EQ(Access::GetWebRequestPath(*l, "LAUNCH/LaunchUpdate.korel3d"), PatchRoot() + "/present.korel3d");
    EXPECT_TRUE(log->entries().empty());
    // Mapped but missing: the builtin map's name, flat.
    EXPECT_EQ(Access::GetWebRequestPath(*l, "Launch/launchassemble.korel3d"), sa + "/dataroot/builtin.korel3d");
    EXPECT_TRUE(log->Contains("[LoadDll] mapped launch asset missing in AotUpdate, fallback builtin. asset:"
                              "launch/launchassemble.korel3d mapped:launch/missing.korel3d"));
    // Mapped (through a platform folder), missing, and unknown to the builtin map: its own name.
    EXPECT_EQ(Access::GetWebRequestPath(*l, "Launch/launchmainscene.korel3d"), sa + "/dataroot/launchmainscene.korel3d");
    EXPECT_TRUE(log->Contains("[LoadDll] mapped launch asset missing in AotUpdate, fallback builtin. asset:"
                              "launch/launchmainscene.korel3d mapped:sub/gone.korel3d"));
}

TEST_F(FileMaps, MappedNamesAreLowerCasedByTheDevicesCulture)
{
    auto* l = Launcher();
    std::string sa = korel::Application::streamingAssetsPath();
    Access::builtin() = MapOf({{"launch/launchupdate.korel3d", "INFO/ABI.korel3d"}});
    korel::Application::SetSystemLanguage("en-US");
    EXPECT_EQ(Access::GetWebRequestPath(*l, "Launch/launchupdate.korel3d"), sa + "/dataroot/abi.korel3d");
    korel::Application::SetSystemLanguage("tr-TR");
    EXPECT_EQ(Access::GetWebRequestPath(*l, "Launch/launchupdate.korel3d"), sa + "/dataroot/abı.korel3d");
    // The logical name itself is lower-cased invariantly: a Turkish device still finds "launch/...".
    Access::builtin() = MapOf({{"launch/ilk.korel3d", "ok.korel3d"}});
    EXPECT_EQ(Access::GetWebRequestPath(*l, "LAUNCH/ILK.korel3d"), sa + "/dataroot/ok.korel3d");
}

TEST_F(FileMaps, FreshInstallReadsTheFullMapOnceAndReusesIt)
{
    WriteFile(FullMapPath(), R"({"launch/launchupdate.korel3d":"u1.korel3d","launch/launchassemble.korel3d":"a1.korel3d"})");
    Run(Access::InvokeMd5MapManagerLoad());
    std::string url2 = Access::GetBuiltinDataRootUrl("6716fa86a8799c699e893b43a51d30e4.bytes");
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{
                                "KorelWebRequest AotUpdate map: empty",
                                "[LoadDll] 本地 md5 映射加载成功：2 path:" + url2,
                                "[LoadDll] 复用包内完整 md5 映射作为 builtin：2",
                            }));
    ASSERT_TRUE(Access::local());
    EXPECT_EQ(Access::local(), Access::builtin());
    EXPECT_TRUE(Access::fromBuiltin());

    // Each archive writes the missing line and resolves flat to its mapped name.
    auto* l = Launcher();
    log->Clear();
    EXPECT_EQ(Access::GetWebRequestPath(*l, "Launch/launchupdate.korel3d"),
              korel::Application::streamingAssetsPath() + "/dataroot/u1.korel3d");
    EXPECT_EQ(log->entries().size(), 1u);

    // Clearing a local map that is the builtin one keeps its entries.
    auto builtin = Access::builtin();
    Access::ClearLocalMd5Map();
    EXPECT_FALSE(Access::local());
    EXPECT_FALSE(Access::fromBuiltin());
    EXPECT_EQ(builtin->size(), 2u);
    EXPECT_EQ(Access::builtin(), builtin);
}

TEST_F(FileMaps, InstalledLaunchMapWinsAndTheBuiltinMapIsItsOwnObject)
{
    WriteFile(FullMapPath(), R"({"launch/launchupdate.korel3d":"u1.korel3d"})");
    WriteFile(fs::path(PatchRoot()) / "launch_abmd5map.bytes",
              R"({"launch/launchupdate.korel3d":"launch/u2.korel3d","launch/launchassemble.korel3d":"a2.korel3d","x":"y"})");
    WriteFile(fs::path(PatchRoot()) / "launch" / "u2.korel3d", "x");
    Run(Access::InvokeMd5MapManagerLoad());
    std::string url = "file://" + PatchRoot() + "/launch_abmd5map.bytes";
    std::string url2 = Access::GetBuiltinDataRootUrl("6716fa86a8799c699e893b43a51d30e4.bytes");
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{
                                "KorelWebRequest AotUpdate map: loaded",
                                "[LoadDll] 本地 md5 映射加载成功：3 path:" + url,
                                "[LoadDll] 内置 md5 映射加载成功：1 path:" + url2,
                            }));
    ASSERT_TRUE(Access::local() && Access::builtin());
    EXPECT_NE(Access::local(), Access::builtin());
    EXPECT_FALSE(Access::fromBuiltin());

    auto* l = Launcher();
    log->Clear();
    EXPECT_EQ(Access::GetWebRequestPath(*l, "Launch/launchupdate.korel3d"), PatchRoot() + "/launch/u2.korel3d");
    EXPECT_TRUE(log->entries().empty());

    // A second load keeps the builtin map object; the dropped local map is emptied only by the clear.
    auto builtin = Access::builtin();
    auto firstLocal = Access::local();
    Run(Access::InvokeMd5MapManagerLoad());
    EXPECT_EQ(Access::builtin(), builtin);
    EXPECT_NE(Access::local(), firstLocal);
    EXPECT_EQ(firstLocal->size(), 3u);
    Access::ClearLocalMd5Map();
    EXPECT_EQ(builtin->size(), 1u);
}

TEST_F(FileMaps, UnreadableNullAndRejectedMapTexts)
{
    std::string url2 = Access::GetBuiltinDataRootUrl("6716fa86a8799c699e893b43a51d30e4.bytes");
    // Neither map readable.
    Run(Access::InvokeMd5MapManagerLoad());
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{"KorelWebRequest AotUpdate map: empty",
                                                      "[LoadDll] 本地 md5 映射文件读取失败: " + url2}));
    EXPECT_FALSE(Access::local());
    EXPECT_FALSE(Access::builtin());
    auto* l = Launcher();
    EXPECT_EQ(Access::GetWebRequestPath(*l, "Launch/launchupdate.korel3d"),
              korel::Application::streamingAssetsPath() + "/dataroot/launchupdate.korel3d");

    // An empty launch map counts as absent; a map text that is JSON null is a parse failure.
    WriteFile(fs::path(PatchRoot()) / "launch_abmd5map.bytes", "");
    WriteFile(FullMapPath(), "null");
    log->Clear();
    Run(Access::InvokeMd5MapManagerLoad());
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{"KorelWebRequest AotUpdate map: empty",
                                                      "[LoadDll] 本地 md5 映射解析失败。"}));
    EXPECT_FALSE(Access::local());
    EXPECT_FALSE(Access::builtin());

    // A launch map that the reader rejects counts as a missing one: a warning, then the full map is read.
    std::string url = "file://" + PatchRoot() + "/launch_abmd5map.bytes";
    WriteFile(FullMapPath(), R"({"launch/launchupdate.korel3d":"u1.korel3d"})");
    const std::string rejected[] = {"{not json", R"({"a":"b")", std::string(300, '[') + std::string(300, ']'),
                                    R"({"a": [1e400]})", R"([{"a": "b"}])"};
    for (const std::string& text : rejected) {
        SCOPED_TRACE(text.substr(0, 20));
        WriteFile(fs::path(PatchRoot()) / "launch_abmd5map.bytes", text);
        log->Clear();
        Run(Access::InvokeMd5MapManagerLoad());
        auto texts = log->Texts();
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts[0], "KorelWebRequest AotUpdate map: loaded");
        EXPECT_EQ(log->entries()[1].level, korel::LogLevel::Warning);
        EXPECT_EQ(texts[1].rfind("[LoadDll] parse md5 map failed: " + url + " error:", 0), 0u) << texts[1];
        EXPECT_EQ(texts[2], "[LoadDll] 本地 md5 映射加载成功：1 path:" + url2);
        EXPECT_EQ(texts[3], "[LoadDll] 复用包内完整 md5 映射作为 builtin：1");
        ASSERT_TRUE(Access::local());
        EXPECT_EQ(Access::local(), Access::builtin());
        EXPECT_TRUE(Access::fromBuiltin());
        Access::builtin().reset();
    }

    // A full map that the reader rejects counts as an unreadable one, as the local map and as the builtin one.
    fs::remove(fs::path(PatchRoot()) / "launch_abmd5map.bytes");
    WriteFile(FullMapPath(), "{\"launch/launchupdate.korel3d\":");
    log->Clear();
    Run(Access::InvokeMd5MapManagerLoad());
    ASSERT_EQ(log->entries().size(), 3u);
    EXPECT_EQ(log->entries()[1].text.rfind("[LoadDll] parse md5 map failed: " + url2 + " error:", 0), 0u);
    EXPECT_EQ(log->entries()[2].text, "[LoadDll] 本地 md5 映射文件读取失败: " + url2);
    EXPECT_FALSE(Access::local());
    EXPECT_FALSE(Access::builtin());
    WriteFile(fs::path(PatchRoot()) / "launch_abmd5map.bytes", R"({"a":"b"})");
    log->Clear();
    Run(Access::InvokeMd5MapManagerLoad());
    EXPECT_TRUE(log->ContainsPart("[LoadDll] parse md5 map failed: " + url2 + " error:"));
    EXPECT_TRUE(log->Contains("[LoadDll] 内置 md5 映射文件读取失败: " + url2));
    EXPECT_TRUE(Access::local());
    EXPECT_FALSE(Access::builtin());

    // Builtin load: the full map reads as null next to a good launch map.
    WriteFile(fs::path(PatchRoot()) / "launch_abmd5map.bytes", R"({"a":"b"})");
    WriteFile(FullMapPath(), "null");
    log->Clear();
    Run(Access::InvokeMd5MapManagerLoad());
    EXPECT_TRUE(log->Contains("[LoadDll] 内置 md5 映射加载成功：0 path:" + url2));
    EXPECT_TRUE(Access::local());
    EXPECT_FALSE(Access::builtin());
}

TEST_F(FileMaps, MapsOfAHundredThousandEntriesKeepEveryEntryInTextOrder)
{
    constexpr int kEntries = 100000;
    auto key = [](int i) { return "platformassets/android/launch/f" + std::to_string(i) + ".korel3d"; };
    auto value = [](int i) { return "md5/" + std::to_string(i * 7919 % kEntries) + ".korel3d"; };
    // Written by hand in a fixed order (not sorted): a repeated name, members that are not strings, and the
    // archive's key last, so that a reader which finds it must have read every member before.
    std::string text = R"({"again": "first",)";
    for (int i = 0; i < kEntries; ++i) {
        text += "\"" + key(kEntries - 1 - i) + "\": \"" + value(kEntries - 1 - i) + "\",";
        if (i == kEntries / 2) text += R"("number": 5, "list": [1, {"x": "y"}], "again": "last",)";
    }
    text += R"("z/launch/launchaotupdate.korel3d": "Launch/AOT.korel3d"})";

    auto members = ParseFileMapText(text);
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), size_t(kEntries) + 2);
    EXPECT_EQ((*members)[0], (std::pair<std::string, std::string>("again", "last")));
    for (int i = 0; i < kEntries; ++i)
        if ((*members)[size_t(i) + 1] != std::make_pair(key(kEntries - 1 - i), value(kEntries - 1 - i))) {
            ADD_FAILURE() << "member " << i + 1 << ": " << (*members)[size_t(i) + 1].first;
            break;
        }
    EXPECT_EQ(members->back().first, "z/launch/launchaotupdate.korel3d");

    WriteFile(fs::path(PatchRoot()) / "launch_abmd5map.bytes", text);
    EXPECT_EQ(Access::TryReadAotUpdateMappedPath(PatchRoot() + "/launch_abmd5map.bytes"), "launch/aot.korel3d");
    WriteFile(FullMapPath(), text);
    Run(Access::InvokeMd5MapManagerLoad());
    ASSERT_TRUE(Access::local());
    EXPECT_EQ(Access::local()->size(), size_t(kEntries) + 2);
    EXPECT_EQ(Access::builtin()->size(), size_t(kEntries) + 2);
    for (int i : {0, 1, kEntries / 2, kEntries - 1}) {
        std::optional<std::string> name;
        EXPECT_TRUE(Access::TryGetMd5Name(key(i), Access::local(), name));
        EXPECT_EQ(name, value(i));
    }
    std::optional<std::string> again;
    EXPECT_TRUE(Access::TryGetMd5Name("again", Access::builtin(), again));
    EXPECT_EQ(again, "last");
    EXPECT_FALSE(Access::TryGetMd5Name("number", Access::local(), again));
}

TEST(TextCase, InvariantAndCultureLowerCasing)
{
    struct Case {
        std::string text, culture, lower;
    };
    const Case cases[] = {
        {"LAUNCH/ABC.Korel3D", "en-US", "launch/abc.korel3d"},
        {"INFO", "tr-TR", "ınfo"},
        {"İSTANBUL", "tr", "istanbul"},
        {"INFO", "az-Latn-AZ", "ınfo"},
        {"INFO", "TR_tr", "ınfo"},
        {"INFO", "zh-CN", "info"},
        {"ÀÉÎ ΣΑΣ Ж", "fr-FR", "àéî σασ ж"},
        {"ab\xff" "C", "en-US", "ab\xff" "c"},  // a byte that is not UTF-8 passes through
    };
    for (auto& c : cases) EXPECT_EQ(korel::ToLowerCulture(c.text, c.culture), c.lower) << c.text << " " << c.culture;
    EXPECT_EQ(korel::ToLowerInvariant("INFO İ"), "info i");
    korel::Application::SetSystemLanguage("tr-TR");
    EXPECT_EQ(korel::ToLowerCurrentCulture("BIG"), "bıg");
    korel::Application::Reset();
}
