#pragma once
#include "LoadDllAccess.h"
#include "support/EngineTest.h"
#include "support/Files.h"
#include "support/LoopbackHttpServer.h"

#include <korel/assets/AssetBundle.h>
#include <korel/core/GameObject.h>
#include <korel/platform/Application.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace launcher_test {

// A launcher that does not boot by itself, for running single operations.
class QuietLoadDll : public LoadDll {
public:
    void Start() override {}
};

// A component to run static routines on.
class Runner : public korel::Component {};

using korel::test::Bytes;

// A small archive holding one text asset, behind `blocks` prefix blocks.
inline std::vector<uint8_t> Archive(const std::string& name, int blocks = 0)
{
    return korel::korelfs::Pack(name, {{name + ".txt", korel::AssetBundle::EntryKind::Data, Bytes("in " + name)}}, blocks);
}

// The loopback server on a folder, with an empty archive and a late text besides.
class FolderServer : public korel::test::LoopbackHttpServer {
public:
    explicit FolderServer(const std::string& folder)
        : LoopbackHttpServer([&folder](LoopbackHttpServer& s) {
              s.server.set_mount_point("/", folder);
              s.server.Get("/empty.korel3d", [](const httplib::Request&, httplib::Response& res) {
                  res.set_content("", "application/octet-stream");
              });
              s.server.Get("/slow.txt", [](const httplib::Request&, httplib::Response& res) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(300));
                  res.set_content("late", "text/plain");
              });
          })
    {
    }
};

using korel::test::WriteFile;

class LauncherTest : public korel::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        streaming = TempDir() / "StreamingAssets";
        persistent = TempDir() / "persistent";
        dataroot = streaming / "dataroot";
        std::filesystem::create_directories(dataroot);
        std::filesystem::create_directories(persistent);
        korel::Application::SetStreamingAssetsPath(streaming.string());
        korel::Application::SetPersistentDataPath(persistent.string());
        runnerObject = korel::GameObject::Create("runner");
        runner = runnerObject->AddComponent<Runner>();
    }
    // Runs a routine on the runner until it ends (frames paced for servers on real time).
    void Run(korel::Routine r)
    {
        auto handle = runner->StartRoutine(std::move(r));
        RunUntil([&] { return handle.done(); });
    }
    void RunUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 3000 && !done(); ++i) {
            RunFrames(1);
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(done());
    }
    std::string FullMapPath() const { return (dataroot / "6716fa86a8799c699e893b43a51d30e4.bytes").string(); }
    std::string PatchRoot() const { return (persistent / "AotUpdate").string(); }

    std::filesystem::path streaming, persistent, dataroot;
    korel::GameObject* runnerObject = nullptr;
    Runner* runner = nullptr;
};

}  // namespace launcher_test
