#include "FuzzSupport.h"

#include <korel/Engine.h>
#include <korel/assets/Resources.h>
#include <korel/core/Component.h>
#include <korel/core/GameObject.h>
#include <korel/log/Log.h>
#include <korel/platform/Application.h>
#include <korel/time/Time.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace korel::fuzz {

namespace {
class RoutineHost : public Component {};

void RemoveWorkspace()
{
    std::error_code ec;
    fs::remove_all(Setup().root, ec);
}
}  // namespace

const Workspace& Setup()
{
    static const Workspace w = [] {
        Log::SetConsole(std::getenv("KOREL_FUZZ_LOG") != nullptr);
        Time::SetClock(std::make_shared<VirtualClock>(1.0 / 60.0));
        Time::Reset();
        Workspace s;
        s.root = fs::temp_directory_path() / ("korel-fuzz." + std::to_string(getpid()));
        s.streaming = s.root / "StreamingAssets";
        s.dataroot = s.streaming / "dataroot";
        s.persistent = s.root / "persistent";
        s.resources = s.root / "Resources";
        fs::remove_all(s.root);
        for (const auto& d : {s.dataroot, s.persistent, s.resources}) fs::create_directories(d);
        Application::SetStreamingAssetsPath(s.streaming.string());
        Application::SetPersistentDataPath(s.persistent.string());
        Resources::SetFolder(s.resources.string());
        return s;
    }();
    static const bool cleanup = [] { return std::atexit(RemoveWorkspace) == 0; }();
    (void)cleanup;
    return w;
}

void WriteFile(const fs::path& path, const uint8_t* data, size_t size)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    out.close();
    if (!out) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
}

void WriteFile(const fs::path& path, const std::string& text)
{
    WriteFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Run(Routine routine, int maxFrames)
{
    auto host = GameObject::Create("fuzz routine host")->AddComponent<RoutineHost>();
    RoutineHandle handle = host->StartRoutine(std::move(routine));
    for (int i = 0; i < maxFrames && !handle.done(); ++i) Engine::RunFrame();
    if (!handle.done()) {
        std::fprintf(stderr, "fuzz: the routine did not end within %d frames\n", maxFrames);
        std::abort();
    }
}

void Reset() { Engine::Shutdown(); }

}  // namespace korel::fuzz
