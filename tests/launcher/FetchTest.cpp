#include "RemoteFixture.h"

#include "net/TestAccess.h"

#include <korel/net/WebRequest.h>

using namespace selfupdate_test;
namespace fs = std::filesystem;

class Fetch : public RemoteTest {};

TEST_F(Fetch, ReadTextHandsOverTheBodyOnce)
{
    WriteFile(remoteDir / "a.txt", "hello");
    WriteFile(remoteDir / "empty.txt", "");
    for (auto [file, body] : {std::pair{"/a.txt", "hello"}, std::pair{"/empty.txt", ""}}) {
        std::vector<std::string> got;
        Run(LoadDllAccess::ReadText(remote->Url(file), [&](const std::string& t) { got.push_back(t); }));
        EXPECT_EQ(got, std::vector<std::string>{body}) << file;
    }
    EXPECT_TRUE(log->entries().empty());
    EXPECT_EQ(korel::net::TestAccess::ActiveRequestCount(), 0u);
}

TEST_F(Fetch, ReadTextFailureLogsAndNeverCallsBack)
{
    const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/patch.json";
    const std::string missingFile = (root / "no-such-file.json").string();
    for (const std::string& url : {remote->Url("/status/404"), remote->Url("/status/500"), refused, missingFile}) {
        SCOPED_TRACE(url);
        log->Clear();
        bool called = false;
        Run(LoadDllAccess::ReadText(url, [&](const std::string&) { called = true; }));
        EXPECT_FALSE(called);
        ASSERT_EQ(log->entries().size(), 1u);
        EXPECT_EQ(log->entries()[0].level, korel::LogLevel::Warning);
        EXPECT_EQ(log->entries()[0].text.rfind("[LoadDll] read failed: " + url + " error:", 0), 0u) << log->entries()[0].text;
    }
    EXPECT_EQ(korel::net::TestAccess::ActiveRequestCount(), 0u);
}

TEST_F(Fetch, ReadTextOfALocalFile)
{
    WriteFile(root / "local.json", "{}");
    std::string got;
    Run(LoadDllAccess::ReadText((root / "local.json").string(), [&](const std::string& t) { got = t; }));
    EXPECT_EQ(got, "{}");
}

TEST_F(Fetch, DownloadReportsFalseOnlyOnSuccess)
{
    WriteFile(remoteDir / "v1" / "file.korel3d", "archive bytes");
    std::vector<bool> reports;
    auto save = root / "tmp" / "file.korel3d";
    fs::create_directories(save.parent_path());
    Run(LoadDllAccess::DownloadAndVerifyLaunchFile(remote->Url("/v1/file.korel3d"), save.string(),
                                                   Md5Of("archive bytes"), [&](bool f) { reports.push_back(f); }));
    EXPECT_EQ(reports, std::vector<bool>{false});
    EXPECT_EQ(ReadFile(save), "archive bytes");
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(Fetch, DownloadWithAWrongOrEmptyMd5KeepsTheFileAndReportsTrue)
{
    WriteFile(remoteDir / "f.bin", "content");
    for (std::string md5 : {Md5Of("other"), std::string(), Md5Of("content") + " "}) {
        SCOPED_TRACE("md5 '" + md5 + "'");
        log->Clear();
        std::vector<bool> reports;
        auto save = root / "f.bin";
        Run(LoadDllAccess::DownloadAndVerifyLaunchFile(remote->Url("/f.bin"), save.string(), md5,
                                                       [&](bool f) { reports.push_back(f); }));
        EXPECT_EQ(reports, (std::vector<bool>{false, true}));
        EXPECT_TRUE(log->Contains("[LoadDll] md5 mismatch: " + save.string()));
        EXPECT_EQ(ReadFile(save), "content");
    }
}

TEST_F(Fetch, DownloadOfAnEmptyFileNeverVerifies)
{
    WriteFile(remoteDir / "empty.bin", "");
    std::vector<bool> reports;
    auto save = root / "empty.bin";
    Run(LoadDllAccess::DownloadAndVerifyLaunchFile(remote->Url("/empty.bin"), save.string(), Md5Of(""),
                                                   [&](bool f) { reports.push_back(f); }));
    EXPECT_EQ(reports, (std::vector<bool>{false, true}));
    EXPECT_TRUE(log->Contains("[LoadDll] md5 mismatch: " + save.string()));
}

TEST_F(Fetch, DownloadThatCannotBeReadBackEndsWithAFailureReport)
{
    // An empty download "lands" in /proc/self/mem, a file that exists and whose reads fail.
    WriteFile(remoteDir / "empty.bin", "");
    std::vector<bool> reports;
    Run(LoadDllAccess::DownloadAndVerifyLaunchFile(remote->Url("/empty.bin"), "/proc/self/mem", Md5Of("x"),
                                                   [&](bool f) { reports.push_back(f); }));
    EXPECT_EQ(reports, (std::vector<bool>{false, true}));
    ASSERT_FALSE(log->entries().empty());
    EXPECT_EQ(log->entries().back().level, korel::LogLevel::Error);  // the read error still ends the routine
    EXPECT_NE(log->entries().back().text.find("/proc/self/mem"), std::string::npos) << log->entries().back().text;
    EXPECT_EQ(korel::net::TestAccess::ActiveRequestCount(), 0u);
}

TEST_F(Fetch, DownloadFailuresLogTheUrlAndReportTrue)
{
    const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";
    for (const std::string& url : {remote->Url("/status/404"), remote->Url("/status/500"), remote->Url("/truncated"), refused,
                                   remote->Url("/not-there.bin")}) {
        SCOPED_TRACE(url);
        log->Clear();
        std::vector<bool> reports;
        auto save = root / "dl.bin";
        Run(LoadDllAccess::DownloadAndVerifyLaunchFile(url, save.string(), Md5Of("x"), [&](bool f) { reports.push_back(f); }));
        EXPECT_EQ(reports, (std::vector<bool>{false, true}));
        ASSERT_EQ(log->entries().size(), 1u);
        EXPECT_EQ(log->entries()[0].level, korel::LogLevel::Warning);
        EXPECT_EQ(log->entries()[0].text.rfind("[LoadDll] download failed: " + url + " error:", 0), 0u) << log->entries()[0].text;
        EXPECT_GT(log->entries()[0].text.size(), ("[LoadDll] download failed: " + url + " error:").size());
    }
    EXPECT_EQ(korel::net::TestAccess::ActiveRequestCount(), 0u);
}

TEST_F(Fetch, DownloadIntoAMissingFolderFails)
{
    WriteFile(remoteDir / "f.bin", "content");
    std::vector<bool> reports;
    Run(LoadDllAccess::DownloadAndVerifyLaunchFile(remote->Url("/f.bin"), (root / "no" / "folder" / "f.bin").string(),
                                                   Md5Of("content"), [&](bool f) { reports.push_back(f); }));
    EXPECT_EQ(reports, (std::vector<bool>{false, true}));
    EXPECT_TRUE(log->ContainsPart("[LoadDll] download failed: " + remote->Url("/f.bin") + " error:"));
}

TEST_F(Fetch, StoppedDownloadReleasesItsRequestAndCallsNothingMore)
{
    WriteFile(remoteDir / "f.bin", "content");
    std::vector<bool> reports;
    auto handle = korel::Scheduler::Start(nullptr, LoadDllAccess::DownloadAndVerifyLaunchFile(
                                                       remote->Url("/f.bin"), (root / "f.bin").string(), Md5Of("content"),
                                                       [&](bool f) { reports.push_back(f); }));
    EXPECT_EQ(reports, std::vector<bool>{false});  // before anything is requested
    handle.Stop();
    RunFrames(3);
    EXPECT_EQ(reports, std::vector<bool>{false});
    EXPECT_EQ(korel::net::TestAccess::ActiveRequestCount(), 0u);
}

TEST_F(Fetch, StreamingAssetCheck)
{
    WriteFile(dataroot / "launch" / "launchaotupdate.korel3d", "builtin archive");
    const std::string md5 = Md5Of("builtin archive");
    struct Case {
        const char* rel;
        std::string md5;
        bool result;
    } cases[] = {
        {"launch/launchaotupdate.korel3d", md5, true},
        {"launch/launchaotupdate.korel3d", Md5Of("x"), false},
        {"platformassets/windows/launch/launchaotupdate.korel3d", md5, false},
        {"launch/launchaotupdate.korel3d", "", false},
        {"", md5, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.rel);
        std::vector<bool> results;
        Run(LoadDllAccess::VerifyStreamingAssetMd5(c.rel, c.md5, [&](bool r) { results.push_back(r); }));
        EXPECT_EQ(results, std::vector<bool>{c.result});
    }
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(Fetch, StreamingAssetCheckWithEmptyArgumentsAnswersAtOnce)
{
    std::vector<bool> results;
    auto handle = korel::Scheduler::Start(nullptr, LoadDllAccess::VerifyStreamingAssetMd5("", "abc", [&](bool r) { results.push_back(r); }));
    EXPECT_TRUE(handle.done());
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_EQ(korel::net::TestAccess::ActiveRequestCount(), 0u);
}
