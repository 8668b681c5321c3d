#include "RemoteFixture.h"

using namespace selfupdate_test;
using Patch = LoadDllAccess::PatchVersion;
using PatchFile = LoadDllAccess::PatchFile;

namespace {

Patch PatchOf(std::vector<std::optional<std::pair<std::string, std::string>>> entries)
{
    Patch p;
    p.files.emplace();
    for (auto& e : entries) {
        if (!e) {
            p.files->push_back(std::nullopt);
            continue;
        }
        PatchFile f;
        f.path = e->first;
        f.md5 = e->second;
        p.files->push_back(f);
    }
    return p;
}

std::string Found(const std::optional<PatchFile>& f) { return f ? f->md5 : "none"; }

}  // namespace

TEST(FindAbMd5MapFile, FirstBareEntryInAnyCase)
{
    struct Case {
        Patch patch;
        const char* found;
    } cases[] = {
        {PatchOf({std::pair{"6716fa86a8799c699e893b43a51d30e4.bytes", "a"}}), "a"},
        {PatchOf({std::nullopt, std::pair{"6716FA86A8799C699E893B43A51D30E4.BYTES", "b"}}), "b"},
        {PatchOf({std::pair{"sub/6716fa86a8799c699e893b43a51d30e4.bytes", "c"}}), "none"},
        {PatchOf({std::pair{"6716fa86a8799c699e893b43a51d30e4.bytes", "d1"}, std::pair{"6716fa86a8799c699e893b43a51d30e4.bytes", "d2"}}), "d1"},
        {PatchOf({std::pair{"6716fa86a8799c699e893b43a51d30e4", "e"}}), "none"},
        {Patch{}, "none"},
    };
    for (auto& c : cases) EXPECT_EQ(Found(LoadDllAccess::FindAbMd5MapFile(&c.patch)), c.found);
    EXPECT_FALSE(LoadDllAccess::FindAbMd5MapFile(nullptr));
}

TEST(FindAotUpdateFile, FiveTestsPerEntryInOrder)
{
    struct Case {
        const char* name;
        Patch patch;
        std::string mapped;
        const char* found;
    } cases[] = {
        {"fixed path", PatchOf({std::pair{"other.bytes", "x"}, std::pair{"launch/launchaotupdate.korel3d", "a"}}), "", "a"},
        {"letter case and backslashes", PatchOf({std::pair{"Launch\\LaunchAotUpdate.KOREL3D", "b"}}), "", "b"},
        {"path suffix", PatchOf({std::pair{"platformassets/android/launch/launchaotupdate.korel3d", "c"}}), "", "c"},
        {"file name only", PatchOf({std::pair{"elsewhere/launchaotupdate.korel3d", "d"}}), "", "d"},
        {"bare file name", PatchOf({std::pair{"launchaotupdate.korel3d", "d2"}}), "", "d2"},
        {"mapped path first", PatchOf({std::pair{"ab/cdef.korel3d", "e"}, std::pair{"launch/launchaotupdate.korel3d", "z"}}), "AB\\cdef.korel3d", "e"},
        {"mapped file name first", PatchOf({std::pair{"x/y/cdef.korel3d", "f"}, std::pair{"launch/launchaotupdate.korel3d", "z"}}), "ab/cdef.korel3d", "f"},
        {"mapped but no match", PatchOf({std::pair{"x/other.korel3d", "g"}}), "ab/cdef.korel3d", "none"},
        {"absent and empty paths skipped", PatchOf({std::nullopt, std::pair{"", "h0"}, std::pair{"launch/launchaotupdate.korel3d", "h"}}), "", "h"},
        {"first of two", PatchOf({std::pair{"launch/launchaotupdate.korel3d", "i1"}, std::pair{"launch/launchaotupdate.korel3d", "i2"}}), "", "i1"},
        {"no match", PatchOf({std::pair{"launch/launchupdate.korel3d", "j"}}), "", "none"},
        {"empty mapped name matches nothing", PatchOf({std::pair{"", "k"}}), "", "none"},
        {"no files", Patch{}, "", "none"},
    };
    for (auto& c : cases) EXPECT_EQ(Found(LoadDllAccess::FindAotUpdateFile(&c.patch, c.mapped)), c.found) << c.name;
    EXPECT_FALSE(LoadDllAccess::FindAotUpdateFile(nullptr, "x"));
}

class MappedPath : public RemoteTest {};

TEST_F(MappedPath, ReadsTheArchiveKeyOfADownloadedMap)
{
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> mapped;
        bool warning;
    } cases[] = {
        {"exact key", R"({"launch/launchupdate.korel3d":"u.korel3d","launch/launchaotupdate.korel3d":"AB/CD.korel3d"})", "ab/cd.korel3d", false},
        {"letter case", R"({"Launch/LaunchAotUpdate.korel3d":"x1.korel3d"})", "x1.korel3d", false},
        {"backslash", R"({"launch\\launchaotupdate.korel3d":"x2.korel3d"})", "x2.korel3d", false},
        {"folders in front", R"({"platformassets/ios/launch/launchaotupdate.korel3d":"x3.korel3d"})", "x3.korel3d", false},
        {"first in file order", R"({"z/launch/launchaotupdate.korel3d":"first","a/launch/launchaotupdate.korel3d":"second"})", "first", false},
        {"exact key wins", R"({"A/launch/launchaotupdate.korel3d":"early","launch/launchaotupdate.korel3d":"exact"})", "exact", false},
        {"value normalised", R"({"launch/launchaotupdate.korel3d":"Sub\\File.KOREL3D"})", "sub/file.korel3d", false},
        {"no key", R"({"launch/launchupdate.korel3d":"u"})", std::nullopt, false},
        {"parent segment", R"({"launch/launchaotupdate.korel3d":"../escape.korel3d"})", std::nullopt, false},
        {"inner parent segment", R"({"launch/launchaotupdate.korel3d":"a/../../escape.korel3d"})", std::nullopt, false},
        {"rooted", R"({"launch/launchaotupdate.korel3d":"/etc/escape.korel3d"})", std::nullopt, false},
        {"rooted with a backslash", R"({"launch/launchaotupdate.korel3d":"\\escape.korel3d"})", std::nullopt, false},
        {"drive", R"({"launch/launchaotupdate.korel3d":"C:/escape.korel3d"})", std::nullopt, false},
        {"dots inside a name", R"({"launch/launchaotupdate.korel3d":"a..b/c.korel3d"})", "a..b/c.korel3d", false},
        {"not an object", R"(["launch/launchaotupdate.korel3d"])", std::nullopt, true},
        {"not JSON", R"({"launch/launchaotupdate.korel3d":)", std::nullopt, true},
        {"JSON null", "null", std::nullopt, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->Clear();
        WriteFile(root / "map.bytes", c.text);
        EXPECT_EQ(LoadDllAccess::TryReadAotUpdateMappedPath((root / "map.bytes").string()), c.mapped);
        EXPECT_EQ(log->entries().size(), c.warning ? 1u : 0u);
        if (c.warning) {
            EXPECT_EQ(log->entries()[0].text.rfind("[LoadDll] parse updated md5 map failed: ", 0), 0u);
        }
    }
    EXPECT_FALSE(LoadDllAccess::TryReadAotUpdateMappedPath(""));
    EXPECT_FALSE(LoadDllAccess::TryReadAotUpdateMappedPath((root / "missing.bytes").string()));
}

class LocalCopyCheck : public RemoteTest {
protected:
    bool Stale(const PatchFile& f)
    {
        std::vector<bool> got;
        Run(LoadDllAccess::NeedUpdateAotUpdaterCoroutine(f, [&](bool v) { got.push_back(v); }));
        EXPECT_EQ(got.size(), 1u);
        return got.empty() || got[0];
    }
    PatchFile Entry(const std::string& path = "launch/launchaotupdate.korel3d") const
    {
        PatchFile f;
        f.path = path;
        f.md5 = md5;
        return f;
    }

public:
    const std::string content = "archive v2";
    const std::string md5 = Md5Of("archive v2");
};

TEST_F(LocalCopyCheck, EmptyMd5IsStaleAtOnce)
{
    PatchFile f;
    f.path = "launch/launchaotupdate.korel3d";
    std::vector<bool> got;
    auto h = korel::Scheduler::Start(nullptr, LoadDllAccess::NeedUpdateAotUpdaterCoroutine(f, [&](bool v) { got.push_back(v); }));
    EXPECT_TRUE(h.done());
    EXPECT_EQ(got, std::vector<bool>{true});
}

TEST_F(LocalCopyCheck, NoCopyAnywhereReadsFiveBuiltinFiles)
{
    // With the data root served over HTTP the reads can be counted.
    korel::Application::SetStreamingAssetsPath(remote->Url(""));
    EXPECT_TRUE(Stale(Entry()));
    EXPECT_EQ(remote->Hits("/dataroot/launch/launchaotupdate.korel3d"), 1);
    for (const char* p : {"android", "ios", "webgl", "window"})
        EXPECT_EQ(remote->Hits(std::string("/dataroot/platformassets/") + p + "/launch/launchaotupdate.korel3d"), 1) << p;
    EXPECT_EQ(remote->TotalHits(), 5);
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(LocalCopyCheck, EachCopyThatCounts)
{
    struct Case {
        const char* name;
        std::function<void(LocalCopyCheck&)> place;
        bool stale;
    } cases[] = {
        {"copy named by the local map", [](LocalCopyCheck& t) {
             WriteFile(t.persistent / "AotUpdate" / "ab" / "cd.korel3d", t.content);
             LoadDllAccess::SetLocalMd5Map(std::make_shared<LoadDll::Md5Map>(LoadDll::Md5Map{{"launch/launchaotupdate.korel3d", "ab/cd.korel3d"}}));
         }, false},
        {"copy named through a platform fallback", [](LocalCopyCheck& t) {
             WriteFile(t.persistent / "AotUpdate" / "p.korel3d", t.content);
             LoadDllAccess::SetLocalMd5Map(std::make_shared<LoadDll::Md5Map>(LoadDll::Md5Map{{"platformassets/ios/launch/launchaotupdate.korel3d", "p.korel3d"}}));
         }, false},
        {"map names a stale copy", [](LocalCopyCheck& t) {
             WriteFile(t.persistent / "AotUpdate" / "ab" / "cd.korel3d", "old");
             LoadDllAccess::SetLocalMd5Map(std::make_shared<LoadDll::Md5Map>(LoadDll::Md5Map{{"launch/launchaotupdate.korel3d", "ab/cd.korel3d"}}));
         }, true},
        {"map names a missing copy", [](LocalCopyCheck& t) {
             (void)t;
             LoadDllAccess::SetLocalMd5Map(std::make_shared<LoadDll::Md5Map>(LoadDll::Md5Map{{"launch/launchaotupdate.korel3d", "gone.korel3d"}}));
         }, true},
        {"file under its md5 in the patch root", [](LocalCopyCheck& t) {
             WriteFile(t.persistent / "AotUpdate" / (t.md5 + ".korel3d"), t.content);
         }, false},
        {"plain built-in copy", [](LocalCopyCheck& t) { WriteFile(t.dataroot / "launch" / "launchaotupdate.korel3d", t.content); }, false},
        {"android copy", [](LocalCopyCheck& t) {
             WriteFile(t.dataroot / "platformassets" / "android" / "launch" / "launchaotupdate.korel3d", t.content);
         }, false},
        {"window copy", [](LocalCopyCheck& t) {
             WriteFile(t.dataroot / "platformassets" / "window" / "launch" / "launchaotupdate.korel3d", t.content);
         }, false},
        {"windows copy is not tested", [](LocalCopyCheck& t) {
             WriteFile(t.dataroot / "platformassets" / "windows" / "launch" / "launchaotupdate.korel3d", t.content);
         }, true},
        {"stale copies everywhere", [](LocalCopyCheck& t) {
             WriteFile(t.persistent / "AotUpdate" / (t.md5 + ".korel3d"), "old");
             WriteFile(t.dataroot / "launch" / "launchaotupdate.korel3d", "old");
         }, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(persistent);
        std::filesystem::remove_all(dataroot);
        LoadDllAccess::SetLocalMd5Map(nullptr);
        c.place(*this);
        EXPECT_EQ(Stale(Entry()), c.stale);
    }
}

TEST_F(LocalCopyCheck, EntryPathIsLookedUpWhenTheFixedNameIsNotMapped)
{
    WriteFile(persistent / "AotUpdate" / "own.korel3d", content);
    LoadDllAccess::SetLocalMd5Map(std::make_shared<LoadDll::Md5Map>(LoadDll::Md5Map{{"custom/updater.korel3d", "own.korel3d"}}));
    EXPECT_FALSE(Stale(Entry("Custom\\Updater.korel3d")));
    EXPECT_TRUE(Stale(Entry("custom/other.korel3d")));
}

TEST_F(LocalCopyCheck, Md5NameTakesTheEntryExtension)
{
    WriteFile(persistent / "AotUpdate" / md5, content);  // no extension
    EXPECT_FALSE(Stale(Entry("launch/launchaotupdate")));
    EXPECT_TRUE(Stale(Entry("launch/launchaotupdate.korel3d")));
}
