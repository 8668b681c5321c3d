#include <korel/Engine.h>
#include <korel/core/RuntimeInitialize.h>
#include <korel/log/Log.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <string>
#include <vector>

namespace korel {

namespace {

struct Registry {
    std::vector<void (*)()> ops[5];
    int nextStage = 0;  // the first stage not yet run
};
Registry& R()
{
    static auto* r = new Registry();
    return *r;
}

struct FrameHooks {
    FrameHooks()
    {
        Engine::AddServiceHook(Engine::Stage::BeginFrame,
                        [] { RuntimeInitialize::RunUpTo(RuntimeInitializeLoadType::BeforeSceneLoad); }, INT_MIN);
        Engine::AddServiceHook(Engine::Stage::EndFrame,
                        [] { RuntimeInitialize::RunUpTo(RuntimeInitializeLoadType::AfterSceneLoad); }, INT_MIN);
    }
} s_hooks;

// A fresh start runs the stages again; the registered operations stay, as they are registered at load time.
const EngineReset s_reset([] { R().nextStage = 0; });

}  // namespace

void RuntimeInitialize::Register(RuntimeInitializeLoadType stage, void (*operation)())
{
    if (operation) R().ops[int(stage)].push_back(operation);
}

void RuntimeInitialize::RunUpTo(RuntimeInitializeLoadType upTo)
{
    auto& r = R();
    while (r.nextStage <= int(upTo)) {
        int stage = r.nextStage++;
        for (auto op : r.ops[stage]) {
            try {
                op();
            } catch (const std::exception& e) {
                Log::Error(std::string("start-up operation failed: ") + e.what());
            }
        }
    }
}

int RuntimeInitialize::registeredCount(RuntimeInitializeLoadType stage) { return int(R().ops[int(stage)].size()); }

bool RuntimeInitialize::IsRegistered(RuntimeInitializeLoadType stage, void (*operation)())
{
    const auto& ops = R().ops[int(stage)];
    return std::find(ops.begin(), ops.end(), operation) != ops.end();
}

}  // namespace korel
