#include <korel/Engine.h>
#include <korel/assets/Resources.h>
#include <korel/core/GameObject.h>
#include <korel/platform/Application.h>
#include <korel/routine/Routine.h>
#include <korel/scene/Scene.h>
#include <korel/time/Time.h>

#include <algorithm>
#include <vector>

#include "core/Internal.h"

namespace korel {

namespace {
struct Hook {
    int id;
    Engine::Stage stage;
    int order;
    std::function<void()> fn;
};
struct EngineState {
    std::vector<Hook> hooks;
    int nextId = 1;
    bool quit = false;
    int exitCode = 0;
};
EngineState& E()
{
    static auto* s = new EngineState();
    return *s;
}

void RunHooks(Engine::Stage stage)
{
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
    E().hooks.push_back({id, stage, order, std::move(hook)});
    return id;
}

void Engine::RemoveHook(int id)
{
    auto& v = E().hooks;
    v.erase(std::remove_if(v.begin(), v.end(), [id](const Hook& h) { return h.id == id; }), v.end());
}

void Engine::RunFrame()
{
    Time::BeginFrame();
    Screen::ApplyPending();
    RunHooks(Stage::BeginFrame);
    SceneManager::ProcessPendingLoads();
    detail::RunPendingStarts();
    while (Time::fixedTime() + Time::fixedDeltaTime() <= Time::time()) {
        Time::AdvanceFixed();
        EachStarted([](Component* c) { c->FixedUpdate(); });
    }
    EachStarted([](Component* c) { c->Update(); });
    Scheduler::Advance();
    EachStarted([](Component* c) { c->LateUpdate(); });
    RunHooks(Stage::Render);
    RunHooks(Stage::EndFrame);
    ObjectStore::FlushDestroyed();
}

void Engine::RequestQuit(int exitCode)
{
    E().quit = true;
    E().exitCode = exitCode;
}

bool Engine::quitRequested() { return E().quit; }
int Engine::exitCode() { return E().exitCode; }

void Engine::Shutdown()
{
    Scheduler::Clear();
    ObjectStore::Clear();
    Scheduler::Clear();  // destroy hooks may have started routines
    Resources::UnloadAll();
    SceneManager::Clear();
    E().quit = false;
    E().exitCode = 0;
}

}  // namespace korel
