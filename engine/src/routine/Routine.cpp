/*
 * Runs coroutines as tasks, resumed by the frame loop through AdvanceRoutines. Start puts a task
 * in the shared list and steps it to its first wait; awaiting something records on the task what
 * to wait for and which frame to resume. Step resumes that frame, and Finish releases the frames,
 * logs an escaped error and steps the tasks that waited for this one. Finished tasks stay in the
 * list, marked done, until the end of the next AdvanceRoutines. The list has no lock.
 */
#include <korel/core/Object.h>
#include <korel/log/Log.h>
#include <korel/routine/Routine.h>
#include <korel/time/Time.h>

#include <algorithm>
#include <vector>

#include "routine/Internal.h"

namespace korel {

namespace {
std::vector<std::shared_ptr<RoutineTask>>& Tasks()
{
    static auto* v = new std::vector<std::shared_ptr<RoutineTask>>();
    return *v;
}

void Finish(const std::shared_ptr<RoutineTask>& task);

// Runs the routine from where it waits up to its next wait or its end.
void Step(const std::shared_ptr<RoutineTask>& task)
{
    // The running check keeps a coroutine from being resumed while it is already on the stack, for
    // example when it triggers its own advance.
    if (task->done || task->running) return;
    task->running = true;
    // The old wait is cleared before resuming, because the routine sets its next wait during
    // resume().
    task->ready = nullptr;
    task->waitingOn.reset();
    std::coroutine_handle<> leaf = task->leaf;
    leaf.resume();
    task->running = false;
    if (task->stopRequested || task->root.done()) Finish(task);
}

void Finish(const std::shared_ptr<RoutineTask>& task)
{
    // Setting done first makes a nested or repeated call return here.
    if (task->done) return;
    task->done = true;
    std::exception_ptr error;
    // Has to be read before the root is released, since the error lives in the coroutine's
    // promise. A stopped routine reports none.
    if (!task->stopRequested && task->root.valid() && task->root.done()) error = task->root.handle().promise().error;
    // Releasing the frames releases whatever the routine held.
    task->root = Routine();
    task->ready = nullptr;
    task->waitingOn.reset();
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            Log::Error(e.what());
        } catch (...) {
            Log::Error("unknown error in a routine");
        }
    }
    // Routines waiting for this one go on at once.
    std::vector<std::shared_ptr<RoutineTask>> waiters;
    // Collected first, because a resumed waiter may start routines, and growing the list would
    // invalidate a loop over it.
    for (auto& t : Tasks())
        if (t->waitingOn == task && !t->done && !t->running) waiters.push_back(t);
    // An earlier waiter may have stopped this one or moved it on, so the wait is checked again.
    for (auto& w : waiters)
        if (w->waitingOn == task) Step(w);
}
}  // namespace

// When an inline routine ends, control passes straight to the routine that awaited it, which also
// becomes the leaf again. The root has no continuation and returns to Step.
std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept
{
    auto& p = h.promise();
    if (p.continuation) {
        if (p.task) p.task->leaf = p.continuation;
        return p.continuation;
    }
    return std::noop_coroutine();
}

// Starts an awaited routine inline, within the same task: it inherits the outer task and becomes
// the leaf, so later waits resume the innermost frame and not the outer one.
std::coroutine_handle<> Routine::await_suspend(Handle outer) noexcept
{
    auto& inner = m_handle.promise();
    inner.task = outer.promise().task;
    inner.continuation = outer;
    if (inner.task) inner.task->leaf = m_handle;
    return m_handle;
}

// Passes an inline routine's error to the awaiting one, which may catch it. Uncaught, it moves
// outward level by level until Finish logs it.
void Routine::await_resume()
{
    if (m_handle && m_handle.promise().error) {
        auto e = m_handle.promise().error;
        m_handle.promise().error = nullptr;
        std::rethrow_exception(e);
    }
}

bool RoutineHandle::done() const { return !m_task || m_task->done; }

void RoutineHandle::Stop()
{
    if (m_task) detail::StopRoutine(m_task);
}

void RoutineHandle::await_suspend(Routine::Handle h) noexcept
{
    RoutineTask* t = h.promise().task;
    if (!t) return;
    t->leaf = h;
    t->ready = nullptr;
    t->waitingOn = m_task;
}

void WaitCondition::await_suspend(Routine::Handle h)
{
    RoutineTask* t = h.promise().task;
    // Thrown inside the awaiting routine, as the language resumes a coroutine whose await_suspend
    // throws.
    if (!t) throw std::logic_error("a routine waited without having been started");
    t->leaf = h;
    t->ready = std::move(condition);
}

// The frame is taken when this is called, not when it is awaited: called in frame 10, it is ready
// from frame 11 on.
WaitCondition NextFrame()
{
    int frame = Time::frameCount();
    return {[frame] { return Time::frameCount() > frame; }};
}

WaitCondition WaitRealtime(float seconds)
{
    double until = Time::realtimeSinceStartupAsDouble() + double(seconds);
    return {[until] { return Time::realtimeSinceStartupAsDouble() >= until; }};
}

WaitCondition WaitSeconds(float seconds)
{
    float until = Time::time() + seconds;
    return {[until] { return Time::time() >= until; }};
}

WaitCondition WaitUntil(std::function<bool()> condition) { return {std::move(condition)}; }

// The routine runs up to its first wait before the handle is returned, so it may already be done
// by then. An invalid or finished routine gives an empty handle.
RoutineHandle Scheduler::Start(Object* owner, Routine routine)
{
    if (!routine.valid() || routine.done()) return {};
    auto task = std::make_shared<RoutineTask>();
    task->root = std::move(routine);
    task->root.handle().promise().task = task.get();
    task->leaf = task->root.handle();
    task->owner = owner;
    if (owner) task->ownerLife = owner->lifetime();
    Tasks().push_back(task);
    Step(task);
    return RoutineHandle(task);
}

void detail::StopRoutine(const std::shared_ptr<RoutineTask>& task)
{
    if (!task || task->done) return;
    task->stopRequested = true;
    // A routine that stops itself ends when it next waits.
    if (!task->running) Finish(task);
}

// Works on a copy of the matches, since stopping a task steps its waiters and may grow the list. A
// null owner matches the routines started without one.
void detail::StopRoutinesOf(const Object* owner)
{
    std::vector<std::shared_ptr<RoutineTask>> mine;
    for (auto& t : Tasks())
        if (t->owner == owner && !t->done) mine.push_back(t);
    for (auto& t : mine) StopRoutine(t);
}

void detail::AdvanceRoutines()
{
    // The copy keeps tasks alive and iteration valid while routines start others. Those new ones
    // had their first step in Start and are not visited in this pass.
    auto snapshot = Tasks();
    for (auto& t : snapshot) {
        if (t->done || t->running) continue;
        // Checked before the condition, so that neither the condition nor the routine runs once
        // the owner is destroyed.
        if (t->ownerLife && t->ownerLife->destroyed) {
            StopRoutine(t);
            continue;
        }
        if (t->waitingOn && !t->waitingOn->done) continue;
        if (t->ready && !t->ready()) continue;
        Step(t);
    }
    auto& v = Tasks();
    v.erase(std::remove_if(v.begin(), v.end(), [](const auto& t) { return t->done; }), v.end());
}

size_t Scheduler::RunningCount()
{
    size_t n = 0;
    for (auto& t : Tasks())
        if (!t->done) ++n;
    return n;
}

size_t detail::UnownedRunningRoutines()
{
    size_t n = 0;
    for (auto& t : Tasks())
        if (!t->done && !t->ownerLife) ++n;
    return n;
}

// Skips Finish, so no error is logged and no waiter is stepped.
void detail::ClearRoutines()
{
    auto all = Tasks();
    for (auto& t : all) {
        t->stopRequested = true;
        t->done = true;
        t->root = Routine();
    }
    Tasks().clear();
}

}  // namespace korel
