/*
 * Keeps start-up operations by stage and runs them in stage order and, within a stage, in the
 * order they were registered. Asking for a later stage first runs the earlier ones still due; a
 * restart resets only the stage counter, so the same operations run again.
 */
#include <korel/core/RuntimeInitialize.h>
#include <korel/log/Log.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "core/Internal.h"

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
}  // namespace

void RuntimeInitialize::Register(RuntimeInitializeLoadType stage, void (*operation)())
{
    if (operation) R().ops[int(stage)].push_back(operation);
}

void detail::RunRuntimeInitializeUpTo(RuntimeInitializeLoadType upTo)
{
    auto& r = R();
    while (r.nextStage <= int(upTo)) {
        // Moved on before the operations run, so that one calling back in here does not run its
        // own stage again.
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

void detail::RestartRuntimeInitialize() { R().nextStage = 0; }

int RuntimeInitialize::registeredCount(RuntimeInitializeLoadType stage) { return int(R().ops[int(stage)].size()); }

bool RuntimeInitialize::IsRegistered(RuntimeInitializeLoadType stage, void (*operation)())
{
    const auto& ops = R().ops[int(stage)];
    return std::find(ops.begin(), ops.end(), operation) != ops.end();
}

}  // namespace korel
