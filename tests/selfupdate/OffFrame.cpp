// The MD5 check of a download and the installs run on a worker while frames go on; what the routines report, and
// when, stays as it was.
#include "Remote.h"

#include <korel/platform/DurableFile.h>
#include <korel/routine/Worker.h>

#include <cctype>
#include <condition_variable>
#include <mutex>
#include <set>

using namespace selfupdate_test;
namespace fs = std::filesystem;

namespace {

// Holds every worker at its start until released (or until its job is dropped), and tells which threads ran.
class WorkerGate {
public:
    WorkerGate()
    {
        korel::SetWorkerStartHook([this](const std::atomic<bool>& stop) {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_entered;
            m_threads.insert(std::this_thread::get_id());
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!m_open && !stop.load() && std::chrono::steady_clock::now() < end)
                m_cv.wait_for(lock, std::chrono::milliseconds(5));
            if (!m_open && stop.load()) m_leftOnStop = true;
        });
    }
    ~WorkerGate()
    {
        Open();
        korel::SetWorkerStartHook(nullptr);
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    int entered()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entered;
    }
    // A held worker whose job was dropped went on at once.
    bool leftOnStop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_leftOnStop;
    }
    bool ranOn(std::thread::id id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads.count(id) > 0;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
    bool m_leftOnStop = false;
    int m_entered = 0;
    std::set<std::thread::id> m_threads;
};

std::string Upper(std::string s)
{
    for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

class OffFrame : public LauncherTest {
protected:
    void SetUp() override
    {
        LauncherTest::SetUp();
        // Only the real clock waits frame by frame; a virtual one waits within the frame, for reproducible runs.
        korel::Time::SetClock(std::make_shared<korel::RealClock>());
    }
    void TearDown() override
    {
        korel::DurableFile::SetStepHook(nullptr);
        LauncherTest::TearDown();
    }
};

}  // namespace

// A file that was not digested as it arrived (here a local one) is read again on a worker.
TEST_F(OffFrame, TheDownloadsMd5CheckRunsWhileFramesGoOn)
{
    const std::string body(300000, 'x');
    WriteFile(remoteDir / "f.bin", body);
    struct Case {
        const char* name;
        std::string md5;
        std::vector<bool> reports;
    } cases[] = {{"match", Md5Of(body), {false}}, {"mismatch", Md5Of("other"), {false, true}}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->Clear();
        WorkerGate gate;
        auto save = root / (std::string(c.name) + ".bin");
        std::vector<bool> reports;
        auto handle = korel::Scheduler::Start(
            nullptr, LoadDllAccess::DownloadAndVerifyLaunchFile((remoteDir / "f.bin").string(), save.string(), c.md5,
                                                                [&](bool v) { reports.push_back(v); }));
        ASSERT_TRUE(RunUntil([&] { return gate.entered() == 1; }));
        const int frame = korel::Time::frameCount();
        RunFrames(10);
        EXPECT_EQ(korel::Time::frameCount(), frame + 10);
        EXPECT_FALSE(handle.done());
        EXPECT_EQ(reports, std::vector<bool>{false});
        EXPECT_FALSE(log->ContainsPart("md5 mismatch"));
        EXPECT_FALSE(gate.ranOn(std::this_thread::get_id()));
        gate.Open();
        ASSERT_TRUE(RunUntil([&] { return handle.done(); }));
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(log->Contains("[LoadDll] md5 mismatch: " + save.string()), c.reports.size() == 2);
        EXPECT_EQ(ReadFile(save), body);
    }
}

TEST_F(OffFrame, ADownloadStoppedDuringItsCheckReportsNothingMore)
{
    WriteFile(remoteDir / "f.bin", "payload");
    WorkerGate gate;
    std::vector<bool> reports;
    auto handle = korel::Scheduler::Start(
        nullptr, LoadDllAccess::DownloadAndVerifyLaunchFile((remoteDir / "f.bin").string(), (root / "f.bin").string(),
                                                            Md5Of("payload"), [&](bool v) { reports.push_back(v); }));
    ASSERT_TRUE(RunUntil([&] { return gate.entered() == 1; }));
    handle.Stop();  // the worker is asked to stop and waited for
    EXPECT_TRUE(gate.leftOnStop());
    RunFrames(3);
    EXPECT_TRUE(handle.done());
    EXPECT_EQ(reports, std::vector<bool>{false});
    EXPECT_TRUE(log->entries().empty());
}

// A download from a server is checked against the digest its transfer made while writing it: the file is not read
// again, and the reports and lines are those of a check that reads it.
TEST_F(OffFrame, ADownloadFromAServerIsCheckedWithoutReadingItAgain)
{
    const std::string body(3u << 20, 'y');
    WriteFile(remoteDir / "f.bin", body);
    struct Case {
        const char* name;
        std::string md5;
        std::vector<bool> reports;
    } cases[] = {{"match", Md5Of(body), {false}},
                 {"upper-case md5", Upper(Md5Of(body)), {false}},
                 {"mismatch", Md5Of("other"), {false, true}},
                 {"no md5", "", {false, true}}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->Clear();
        WorkerGate gate;
        auto save = root / (std::string(c.name) + ".bin");
        std::vector<bool> reports;
        auto handle = korel::Scheduler::Start(
            nullptr, LoadDllAccess::DownloadAndVerifyLaunchFile(remote->Url("/f.bin"), save.string(), c.md5,
                                                                [&](bool v) { reports.push_back(v); }));
        ASSERT_TRUE(RunUntil([&] { return handle.done(); }));
        EXPECT_EQ(gate.entered(), 0);
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(log->Contains("[LoadDll] md5 mismatch: " + save.string()), c.reports.size() == 2);
        EXPECT_EQ(log->entries().size(), c.reports.size() == 2 ? 1u : 0u);
        EXPECT_EQ(ReadFile(save), body);
    }
}

TEST_F(OffFrame, TheInstallRunsOffTheFrameAndReportsAfterItsLastStep)
{
    const std::string archive = "archive v2 off the frame";
    const std::string md5 = Md5Of(archive);
    WriteFile(dataroot / "info" / "ver.json", R"({"platform":"android","logicVersion":"1.0.0"})");
    WriteFile(dataroot / "info" / "version.json", nlohmann::json{{"ResUrl", remote->Url("/")}}.dump());
    WriteFile(remoteDir / "v7" / (md5 + ".korel3d"), archive);
    WriteFile(remoteDir / "1.0.0" / "patch.json",
              nlohmann::json{{"ver", "v7"}, {"files", {{{"path", "launch/launchaotupdate.korel3d"}, {"md5", md5}}}}}.dump());

    // The first install step waits until the test has seen frames go on without it.
    const auto mainThread = std::this_thread::get_id();
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> steps{0}, onMain{0}, stepsAtReport{-1};
    korel::DurableFile::SetStepHook([&](const char*) {
        if (std::this_thread::get_id() == mainThread) ++onMain;
        if (steps++ == 0) {
            std::unique_lock<std::mutex> lock(m);
            cv.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
        }
    });
    std::vector<bool> restarted;
    auto handle = korel::Scheduler::Start(
        Launcher(), LoadDllAccess::TryCheckAndUpdateAotUpdaterOnce(*Launcher(),
                                                                    [&](bool v) {
                                                                        restarted.push_back(v);
                                                                        if (v) stepsAtReport = steps.load();
                                                                    },
                                                                    nullptr));
    ASSERT_TRUE(RunUntil([&] { return steps.load() == 1; }));
    RunFrames(10);
    EXPECT_FALSE(handle.done());
    EXPECT_EQ(restarted, std::vector<bool>{false});
    EXPECT_FALSE(log->ContainsPart("launchaotupdate updated"));
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(RunUntil([&] { return handle.done(); }));
    EXPECT_EQ(restarted, (std::vector<bool>{false, true}));
    EXPECT_EQ(onMain.load(), 0);
    // The record (4), the archive (3), its launch copy (4), the record's removal (2): all before the report.
    EXPECT_EQ(stepsAtReport.load(), 13);
    EXPECT_EQ(steps.load(), 13);
    EXPECT_EQ(ReadFile(persistent / "AotUpdate" / "launch" / "launchaotupdate.korel3d"), archive);
    EXPECT_TRUE(korel::AppProcess::restartScheduled());
}

// The engine's worker job itself.
class WorkerJobTest : public korel::test::EngineTest {};

TEST_F(WorkerJobTest, AResultOrAnErrorReachesTheRoutine)
{
    for (bool realClock : {false, true}) {
        SCOPED_TRACE(realClock ? "real clock" : "virtual clock");
        if (realClock) korel::Time::SetClock(std::make_shared<korel::RealClock>());
        int value = 0;
        std::string error;
        int resumedAtFrame = -1;
        auto routine = [&]() -> korel::Routine {
            korel::WorkerJob<int> job([](const std::atomic<bool>&) { return 42; });
            value = co_await job;
            korel::WorkerJob<void> failing([](const std::atomic<bool>&) { throw std::runtime_error("disk on fire"); });
            try {
                co_await failing;
            } catch (const std::runtime_error& e) {
                error = e.what();
            }
            resumedAtFrame = korel::Time::frameCount();
        };
        const int startFrame = korel::Time::frameCount();
        auto handle = korel::Scheduler::Start(nullptr, routine());
        for (int i = 0; i < 2000 && !handle.done(); ++i) {
            korel::Engine::RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(handle.done());
        EXPECT_EQ(value, 42);
        EXPECT_EQ(error, "disk on fire");
        // On the virtual clock both jobs end within the routine's first step: runs stay the same frame by frame.
        if (!realClock) {
            EXPECT_EQ(resumedAtFrame, startFrame);
        }
    }
}
