#pragma once
#include <functional>
#include <string>
#include <vector>

namespace korel {

// The frame loop. One frame: time, pending resize, begin-frame services, scene loads, start hooks, fixed steps,
// per-frame hooks, routines, late per-frame hooks, rendering, end-of-frame services, deferred destruction.
class Engine {
public:
    enum class Stage { BeginFrame, Render, EndFrame };
    // A hook of the game or of a test: Shutdown removes it (and reports it as left behind).
    static int AddHook(Stage stage, std::function<void()> hook, int order = 0);
    // A hook an engine service adds once for itself: kept for the life of the process.
    static int AddServiceHook(Stage stage, std::function<void()> hook, int order = 0);
    static void RemoveHook(int id);

    static void RunFrame();
    static void RequestQuit(int exitCode = 0);
    static bool quitRequested();
    static int exitCode();

    // Registers how a service of the engine or of the game returns its static state to that of a fresh process.
    // Shutdown runs every registered reset, in the order they were registered.
    static void AddReset(std::function<void()> reset);
    // Registers a check that Shutdown runs after the resets: it describes what is still registered with its
    // service (empty when nothing is) and removes it.
    static void AddLeftoverCheck(std::function<std::string()> check);

    // Destroys every object and runs every registered reset (between tests, at exit). What the objects left
    // registered is then removed: routines with no object, hooks other than the services' own, overlay drawers.
    // Returns one line for each kind of such leftover; none when the engine was left clean.
    static std::vector<std::string> Shutdown();
};

// Registers a reset at static initialisation: `const korel::EngineReset s_reset([] { ... });` beside the statics.
struct EngineReset {
    explicit EngineReset(std::function<void()> reset) { Engine::AddReset(std::move(reset)); }
};

}  // namespace korel
