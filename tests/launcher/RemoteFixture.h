#pragma once
// A launcher world for the self-update tests: a package's streaming assets, a persistent folder and a remote
// folder served by a loopback HTTP server, plus routines run frame by frame until they end.
#include "LoadDllAccess.h"
#include "support/EngineTest.h"
#include "support/Files.h"
#include "support/LoopbackHttpServer.h"
#include "support/RawHttpServer.h"

#include "Launch/LaunchHealthNoticeView.h"

#include <korel/core/GameObject.h>
#include <korel/platform/AndroidJava.h>
#include <korel/platform/AppProcess.h>
#include <korel/platform/Digest.h>
#include <korel/ui/Input.h>

#include <chrono>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace selfupdate_test {

// The remote folder on the loopback server, with a few broken answers besides.
class LoopbackRemote : public korel::test::LoopbackHttpServer {
public:
    explicit LoopbackRemote(const std::filesystem::path& folder)
        : LoopbackHttpServer([&folder](LoopbackHttpServer& s) {
              s.server.Get("/status/404", [](const httplib::Request&, httplib::Response& res) {
                  res.status = 404;
                  res.set_content("not here", "text/plain");
              });
              s.server.Get("/status/500", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
              s.server.Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
                  // Promises more than it sends, then drops the connection.
                  res.set_content_provider(1000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
                      if (offset > 0) return false;
                      sink.write("0123456789", 10);
                      return true;
                  });
              });
              s.server.set_mount_point("/", folder.string());
          })
    {
    }
};

// The loopback remote in a process of its own, for tests that fork children which download from it: this process
// then has no server thread that a fork could catch holding a lock. It stops when this object goes, or with the
// test process.
class RemoteProcess {
public:
    explicit RemoteProcess(const std::filesystem::path& folder)
    {
        int portPipe[2], lifePipe[2];
        if (::pipe(portPipe) != 0 || ::pipe(lifePipe) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(portPipe[0]);
            ::close(lifePipe[1]);
            {
                LoopbackRemote remote(folder);
                (void)!::write(portPipe[1], &remote.port, sizeof remote.port);
                char c;
                while (::read(lifePipe[0], &c, 1) > 0) {
                }
            }
            _exit(0);
        }
        ::close(portPipe[1]);
        ::close(lifePipe[0]);
        m_life = lifePipe[1];
        if (m_pid > 0 && ::read(portPipe[0], &port, sizeof port) != sizeof port) port = 0;
        ::close(portPipe[0]);
    }
    ~RemoteProcess()
    {
        if (m_life >= 0) ::close(m_life);
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    }
    RemoteProcess(const RemoteProcess&) = delete;
    RemoteProcess& operator=(const RemoteProcess&) = delete;

    std::string Url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    int port = 0;

private:
    pid_t m_pid = -1;
    int m_life = -1;
};

using korel::test::Bytes;
using korel::test::ClosedPort;
using korel::test::Md5Of;
using korel::test::ReadFile;
using korel::test::WriteFile;

class RemoteTest : public korel::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        root = TempDir();
        streaming = root / "StreamingAssets";
        dataroot = streaming / "dataroot";
        persistent = root / "persistent";
        remoteDir = root / "remote";
        for (auto& d : {dataroot, persistent, remoteDir}) std::filesystem::create_directories(d);
        korel::Application::SetStreamingAssetsPath(streaming.string());
        korel::Application::SetPersistentDataPath(persistent.string());
        korel::Application::SetPlatform(korel::RuntimePlatform::Android);
        korel::Application::SetIdentifier("com.korel.demo");
        remote = std::make_unique<LoopbackRemote>(remoteDir);
    }
    void TearDown() override
    {
        remote.reset();
        EngineTest::TearDown();
    }

public:
    // Runs frames (with a little real time for the transfers) until `done` holds; false after 20 s.
    template <class F>
    bool RunUntil(F done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            korel::Engine::RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Starts `routine` (on `owner`, when given) and runs frames until it has ended.
    void Run(korel::Routine routine, korel::Object* owner = nullptr)
    {
        auto handle = korel::Scheduler::Start(owner, std::move(routine));
        ASSERT_TRUE(RunUntil([&] { return handle.done(); })) << "the routine did not end";
    }
    // The launch scene's view, one frame to build it, then the self-update's retry loop beside it, reporting
    // into `finished`.
    korel::RoutineHandle StartRetryLoopWithLiveView(std::vector<bool>& finished)
    {
        korel::Input::Reset();
        korel::GameObject::Create("Launch")->AddComponent<LaunchHealthNoticeView>();
        RunFrames(1);
        auto report = [&finished](bool v) { finished.push_back(v); };
        return korel::Scheduler::Start(Launcher(), LoadDllAccess::CheckAndUpdateAotUpdaterThenRestart(*Launcher(), report));
    }
    // A launcher component that does not boot by itself, to run its instance routines on.
    LoadDll* Launcher()
    {
        if (!m_launcher) {
            auto* go = korel::GameObject::Create("launcher");
            m_launcher = go->AddComponent<LoadDll>();
            m_launcher->SetEnabled(false);
        }
        return m_launcher;
    }

    std::filesystem::path root, streaming, dataroot, persistent, remoteDir;
    std::unique_ptr<LoopbackRemote> remote;

private:
    LoadDll* m_launcher = nullptr;
};

}  // namespace selfupdate_test
