#pragma once
#include <functional>

namespace korel {

// The frame loop. One frame: time, pending resize, begin-frame services, scene loads, start hooks, fixed steps,
// per-frame hooks, routines, late per-frame hooks, rendering, end-of-frame services, deferred destruction.
class Engine {
public:
    enum class Stage { BeginFrame, Render, EndFrame };
    static int AddHook(Stage stage, std::function<void()> hook, int order = 0);
    static void RemoveHook(int id);

    static void RunFrame();
    static void RequestQuit(int exitCode = 0);
    static bool quitRequested();
    static int exitCode();

    // Destroys every object and resets engine state (between tests, at exit).
    static void Shutdown();
};

}  // namespace korel
