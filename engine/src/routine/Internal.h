#pragma once
// The scheduler's side of started routines, for the engine's own sources: the state a handle shares, and what the
// frame loop, components and engine resets do with it.
#include <korel/routine/Routine.h>

#include <coroutine>
#include <functional>
#include <memory>

namespace korel {

struct Lifetime;

struct RoutineTask {
    Routine root;
    std::coroutine_handle<> leaf;            // the innermost inline routine, where it waits
    std::function<bool()> ready;             // the wait condition; none: resume on the next pass
    std::shared_ptr<RoutineTask> waitingOn;  // a routine started separately that this one waits for
    Object* owner = nullptr;
    std::shared_ptr<Lifetime> ownerLife;
    bool done = false;
    bool running = false;
    bool stopRequested = false;
};

namespace detail {

struct RoutineAccess {
    static const std::shared_ptr<RoutineTask>& Task(const RoutineHandle& h) { return h.m_task; }
};

// The object a routine was started on; none for an empty handle or a routine started on none.
inline Object* RoutineOwner(const RoutineHandle& h)
{
    const auto& task = RoutineAccess::Task(h);
    return task ? task->owner : nullptr;
}
void StopRoutine(const std::shared_ptr<RoutineTask>& task);
void StopRoutinesOf(const Object* owner);
// Resumes every routine whose wait is over; the frame loop calls it once per frame.
void AdvanceRoutines();
// Running routines started with no owner object.
size_t UnownedRunningRoutines();
// Ends every routine without running it further (engine resets).
void ClearRoutines();

}  // namespace detail
}  // namespace korel
