/*
 * Runs the engine one frame at a time and clears it down for a fresh start. RunFrame advances
 * time, then alternates between hooks registered by stage and callbacks on started components, in
 * a fixed order. Hooks, quit state, resets and leftover checks share one state object. Shutdown
 * empties the object store, runs the resets and returns a line for each kind of thing left behind;
 * service hooks, resets and checks stay registered for the next run.
 */
#include <korel/Engine.h>
#include <korel/core/GameObject.h>
#include <korel/platform/Application.h>
#include <korel/routine/Routine.h>
#include <korel/scene/Scene.h>
#include <korel/time/Time.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "core/Internal.h"
#include "platform/Internal.h"
#include "routine/Internal.h"
#include "scene/Internal.h"
#include "time/Internal.h"

namespace korel {

namespace {
struct Hook {
    // Counts up from 1 and is not restarted by Shutdown, so an old id can't remove a newer hook.
    int id;
    Engine::Stage stage;
    int order;
    std::function<void()> fn;
    bool service = false;
};
struct EngineState {
    std::vector<Hook> hooks;
    int nextId = 1;
    bool quit = false;
    int exitCode = 0;
    std::vector<std::function<void()>> resets;
    std::vector<std::function<std::string()>> leftoverChecks;
};
EngineState& E()
{
    // Created on first use, because static constructors such as the one below register hooks
    // before main, and never deleted, so it outlasts other statics.
    static auto* s = new EngineState();
    return *s;
}

// Start-up operations run before every other hook at the start of the first frame, and at its end; a fresh start
// runs them again.
const struct RuntimeInitializeStages {
    RuntimeInitializeStages()
    {
        // A service hook, because this constructor runs once per process and Shutdown drops the
        // ordinary ones.
        Engine::AddServiceHook(
            Engine::Stage::BeginFrame,
            [] { detail::RunRuntimeInitializeUpTo(RuntimeInitializeLoadType::BeforeSceneLoad); }, INT_MIN);
        Engine::AddServiceHook(
            Engine::Stage::EndFrame, [] { detail::RunRuntimeInitializeUpTo(RuntimeInitializeLoadType::AfterSceneLoad); },
            INT_MIN);
        Engine::AddReset(detail::RestartRuntimeInitialize);
    }
} s_runtimeInitialize;

void RunHooks(Engine::Stage stage)
{
    // Hooks may add or remove hooks, so a copy is run: one added meanwhile waits for the stage's
    // next run, and the id check skips one removed meanwhile. Equal orders keep registration
    // order.
    std::vector<Hook> hooks;
    for (auto& h : E().hooks)
        if (h.stage == stage) hooks.push_back(h);
    std::stable_sort(hooks.begin(), hooks.end(), [](const Hook& a, const Hook& b) { return a.order < b.order; });
    for (auto& h : hooks)
        if (std::any_of(E().hooks.begin(), E().hooks.end(), [&](const Hook& x) { return x.id == h.id; })) h.fn();
}

// Calls `hook` on every component that is active, enabled and started, in creation order.
template <class F>
void EachStarted(F hook)
{
    // Callbacks may create or destroy components, so the walk uses a copy and tests each
    // component's state just before its call.
    std::vector<Ref<Component>> snapshot(detail::LiveComponents().begin(), detail::LiveComponents().end());
    for (auto& r : snapshot) {
        Component* c = r.get();
        if (c && c->isActiveAndEnabled() && c->started()) hook(c);
    }
}
}  // namespace

int Engine::AddHook(Stage stage, std::function<void()> hook, int order)
{
    int id = E().nextId++;
    E().hooks.push_back({id, stage, order, std::move(hook), false});
    return id;
}

int Engine::AddServiceHook(Stage stage, std::function<void()> hook, int order)
{
    int id = E().nextId++;
    E().hooks.push_back({id, stage, order, std::move(hook), true});
    return id;
}

void Engine::RemoveHook(int id)
{
    auto& v = E().hooks;
    v.erase(std::remove_if(v.begin(), v.end(), [id](const Hook& h) { return h.id == id; }), v.end());
}

void Engine::RunFrame()
{
    detail::BeginTimeFrame();
    detail::ApplyPendingResolution();
    RunHooks(Stage::BeginFrame);
    detail::ProcessPendingSceneLoads();
    detail::SceneObjects::RunPendingStarts();
    // Catches up in whole steps: with a step of 0.02, fixed time 0.10 and time 0.15, it runs
    // twice, since 0.16 would pass 0.15. A short frame may run none.
    while (Time::fixedTime() + Time::fixedDeltaTime() <= Time::time()) {
        detail::AdvanceFixedTime();
        EachStarted([](Component* c) { c->FixedUpdate(); });
    }
    EachStarted([](Component* c) { c->Update(); });
    detail::AdvanceRoutines();
    EachStarted([](Component* c) { c->LateUpdate(); });
    RunHooks(Stage::Render);
    RunHooks(Stage::EndFrame);
    ObjectStore::FlushDestroyed();
}

void Engine::RequestQuit(int exitCode)
{
    // Only sets a flag: the current frame runs to its end, and the last caller's exit code wins.
    E().quit = true;
    E().exitCode = exitCode;
}

bool Engine::quitRequested() { return E().quit; }
int Engine::exitCode() { return E().exitCode; }

void Engine::AddReset(std::function<void()> reset) { E().resets.push_back(std::move(reset)); }

void Engine::AddLeftoverCheck(std::function<std::string()> check) { E().leftoverChecks.push_back(std::move(check)); }

std::vector<std::string> Engine::Shutdown()
{
    std::vector<std::string> leftovers;
    // Routines of objects end with their objects; the ones still running belonged to none.
    ObjectStore::Clear();
    if (size_t n = detail::UnownedRunningRoutines())
        leftovers.push_back(std::to_string(n) + " routine(s) with no object still running");
    detail::ClearRoutines();
    auto& e = E();
    for (size_t i = 0; i < e.resets.size(); ++i) e.resets[i]();  // a reset may register another
    // Again, for whatever the resets created or started.
    ObjectStore::Clear();
    detail::ClearRoutines();
    size_t hooks = 0;
    // Counted after the resets, which may still remove their own hooks.
    for (auto& h : e.hooks) hooks += h.service ? 0 : 1;
    if (hooks) leftovers.push_back(std::to_string(hooks) + " frame hook(s) still registered");
    e.hooks.erase(std::remove_if(e.hooks.begin(), e.hooks.end(), [](const Hook& h) { return !h.service; }),
                  e.hooks.end());
    for (auto& check : e.leftoverChecks)
        if (std::string left = check(); !left.empty()) leftovers.push_back(std::move(left));
    // Read exitCode before Shutdown, as it returns to 0 here.
    e.quit = false;
    e.exitCode = 0;
    return leftovers;
}


}  // namespace korel
