/*
 * Gives the fuzz targets their own folders on disk and an engine that is stepped by hand. Setup
 * comes first and does its work once, Run plays a routine frame by frame, and Reset ends an input
 * by shutting the engine down and configuring it again. Problems end in abort, which the fuzzer
 * records as a crash. Reset does not touch files in the folders, so they stay from one input to
 * the next.
 */
#include "FuzzSupport.h"

#include "GameLibrary.h"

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
// Adds nothing of its own: a routine is started on a component, and Run needs one to start it on.
class RoutineHost : public Component {};

const Workspace& Folders()
{
    static const Workspace w = [] {
        Workspace s;
        // The process id keeps fuzzers running side by side out of each other's folders.
        s.root = fs::temp_directory_path() / ("korel-fuzz." + std::to_string(getpid()));
        s.streaming = s.root / "StreamingAssets";
        s.dataroot = s.streaming / "dataroot";
        s.persistent = s.root / "persistent";
        s.resources = s.root / "Resources";
        // Process ids are reused, so an earlier run may have left a folder of the same name.
        fs::remove_all(s.root);
        for (const auto& d : {s.dataroot, s.persistent, s.resources}) fs::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Folders().root, ec);
        });
        return s;
    }();
    return w;
}

// The engine's state for an input: a virtual clock and the workspace's folders. Engine::Shutdown returns these
// to a fresh process's, so they are set again after every input.
void Configure(const Workspace& w)
{
    Time::SetClock(std::make_shared<VirtualClock>(1.0 / 60.0));
    Time::Reset();
    Application::SetStreamingAssetsPath(w.streaming.string());
    Application::SetPersistentDataPath(w.persistent.string());
    Resources::SetFolder(w.resources.string());
}
}  // namespace

const Workspace& Setup()
{
    // The static's initializer runs on the first call only; later calls just return the folders.
    static const bool configured = [] {
        game::EnsureRegistered();  // scene inputs name the system's components
        Log::SetConsole(std::getenv("KOREL_FUZZ_LOG") != nullptr);
        Configure(Folders());
        return true;
    }();
    (void)configured;
    return Folders();
}

void WriteFile(const fs::path& path, const uint8_t* data, size_t size)
{
    fs::create_directories(path.parent_path());
    // Truncating matters when the new input is shorter, as the end of the previous one would
    // otherwise remain.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    // Closed before the check, because buffered bytes may only fail to be written at this point.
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
    // Checked before each frame, so a routine that is already done costs none. The limit turns one
    // that never ends into a reported failure instead of a hang.
    for (int i = 0; i < maxFrames && !handle.done(); ++i) Engine::RunFrame();
    if (!handle.done()) {
        std::fprintf(stderr, "fuzz: the routine did not end within %d frames\n", maxFrames);
        std::abort();
    }
}

void Reset()
{
    // What an input leaves registered with the engine's services outlives it: a fault like any other.
    std::vector<std::string> leftovers = Engine::Shutdown();
    // All the lines are printed before the abort, so one crash shows everything that was left.
    for (const auto& line : leftovers) std::fprintf(stderr, "fuzz: left behind: %s\n", line.c_str());
    if (!leftovers.empty()) std::abort();
    Configure(Folders());
}

}  // namespace korel::fuzz
