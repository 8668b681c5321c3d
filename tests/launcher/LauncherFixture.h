#pragma once
#include "support/EngineTest.h"

#include "Launch/LoadDll.h"

#include <korel/assets/AssetBundle.h>
#include <korel/core/GameObject.h>
#include <korel/platform/Application.h>

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <thread>

// Reaches the launcher's private operations and state.
struct LoadDllAccess {
    using Map = LoadDll::Md5Map;
    static std::shared_ptr<Map>& local() { return LoadDll::_localMd5Map; }
    static std::shared_ptr<Map>& builtin() { return LoadDll::_builtinMd5Map; }
    static bool& fromBuiltin() { return LoadDll::_localMd5MapFromBuiltinFullMap; }
    static std::map<std::string, LoadDll::LaunchAssetBundle>& registry() { return LoadDll::assetDatas; }
    static const std::vector<std::string>& updateAssemblies(const LoadDll& l) { return l.updateAssemblies; }

    static korel::Routine InvokeMd5MapManagerLoad() { return LoadDll::InvokeMd5MapManagerLoad(); }
    static bool IsBuiltinFullAbmd5MapPath(const std::string& p) { return LoadDll::IsBuiltinFullAbmd5MapPath(p); }
    static void ClearLocalMd5Map() { LoadDll::ClearLocalMd5Map(); }
    static bool TryGetMd5Name(const std::string& k, const std::shared_ptr<Map>& m, std::optional<std::string>& n)
    {
        return LoadDll::TryGetMd5Name(k, m, n);
    }
    static bool TryGetLaunchMd5Name(const std::string& k, const std::shared_ptr<Map>& m, std::optional<std::string>& n)
    {
        return LoadDll::TryGetLaunchMd5Name(k, m, n);
    }
    static std::string GetWebRequestPath(const LoadDll& l, const std::string& a) { return l.GetWebRequestPath(a); }
    static std::string GetAotUpdateRootPath() { return LoadDll::GetAotUpdateRootPath(); }
    static std::string GetLaunchPatchLocalPath(const std::string& p, bool mustExist)
    {
        return LoadDll::GetLaunchPatchLocalPath(p, mustExist);
    }
    static std::string GetDataRootFlatAssetPath(const std::string& a) { return LoadDll::GetDataRootFlatAssetPath(a); }
    static std::string GetBuiltinDataRootUrl(const std::string& r) { return LoadDll::GetBuiltinDataRootUrl(r); }
    static std::string NormalizeDir(const std::string& p) { return LoadDll::NormalizeDir(p); }
    static std::string NormalizePath(const std::string& p) { return LoadDll::NormalizePath(p); }
    static bool IsWebRequestPath(const std::string& p) { return LoadDll::IsWebRequestPath(p); }
    static korel::Routine ReadText(std::string url, std::function<void(const std::string&)> cb)
    {
        return LoadDll::ReadText(std::move(url), std::move(cb));
    }
    static korel::Routine VerifyStreamingAssetMd5(std::string rel, std::string md5, std::function<void(bool)> cb)
    {
        return LoadDll::VerifyStreamingAssetMd5(std::move(rel), std::move(md5), std::move(cb));
    }
    static std::optional<std::string> TryReadAotUpdateMappedPath(const std::string& p)
    {
        return LoadDll::TryReadAotUpdateMappedPath(p);
    }

    static void UnloadLaunchAssetBundles(const std::set<std::string>* keep) { LoadDll::UnloadLaunchAssetBundles(keep); }
    static korel::Routine DownLoadAB(LoadDll& l, std::function<void()> done) { return l.DownLoadAB(std::move(done)); }
    static korel::Routine LoadLaunchAssetBundle(std::string p, std::function<void(LoadDll::LaunchAssetBundle)> cb)
    {
        return LoadDll::LoadLaunchAssetBundle(std::move(p), std::move(cb));
    }
    static uint32_t DetectFile(const std::string& p) { return LoadDll::DetectLaunchAssetBundleOffset(p); }
    static int32_t DetectBytes(const std::vector<uint8_t>* b) { return LoadDll::DetectLaunchAssetBundleOffset(b); }
    static int32_t DetectBytes(const std::vector<uint8_t>& b, int32_t n) { return LoadDll::DetectLaunchAssetBundleOffset(b, n); }
    static bool HasKorelFsHeader(const std::vector<uint8_t>* b, int32_t o) { return LoadDll::HasKorelFsHeader(b, o); }
    static korel::Routine LoadAssetBundleFromBytes(std::shared_ptr<const std::vector<uint8_t>> b, int32_t o,
                                                   std::function<void(LoadDll::LaunchAssetBundle)> cb)
    {
        return LoadDll::LoadAssetBundleFromBytes(std::move(b), o, std::move(cb));
    }
    static korel::Routine InvokeWxCompatDownloadAndLoad(LoadDll& l, std::string u, std::string k)
    {
        return l.InvokeWxCompatDownloadAndLoad(std::move(u), std::move(k));
    }
};

namespace launcher_test {

// A launcher that does not boot by itself, for running single operations.
class QuietLoadDll : public LoadDll {
public:
    void Start() override {}
};

// A component to run static routines on.
class Runner : public korel::Component {};

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A small archive holding one text asset, behind `blocks` prefix blocks.
inline std::vector<uint8_t> Archive(const std::string& name, int blocks = 0)
{
    return korel::korelfs::Pack(name, {{name + ".txt", korel::AssetBundle::EntryKind::Data, Bytes("in " + name)}}, blocks);
}

// A loopback HTTP server serving a folder.
class FolderServer {
public:
    explicit FolderServer(const std::string& folder)
    {
        server.set_mount_point("/", folder);
        server.Get("/empty.korel3d", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "application/octet-stream"); });
        server.Get("/slow.txt", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            res.set_content("late", "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FolderServer()
    {
        server.stop();
        thread.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + "/" + path; }

    httplib::Server server;
    int port = 0;
    std::thread thread;
};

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
    static void WriteFile(const std::filesystem::path& p, const std::string& content)
    {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    static void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes)
    {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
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
