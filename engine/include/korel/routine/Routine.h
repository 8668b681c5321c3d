#pragma once
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace korel {

class Object;
struct Lifetime;
struct RoutineTask;

// A resumable routine: a C++20 coroutine advanced by the engine once per frame.
// `co_await routine` runs it inline (its steps become the caller's); Component::StartRoutine starts it on its own.
class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() noexcept {}
    };

    struct promise_type {
        RoutineTask* task = nullptr;             // the started routine this one runs in
        std::coroutine_handle<> continuation;    // the routine that runs this one inline
        std::exception_ptr error;
        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    Routine() = default;
    explicit Routine(Handle h) : m_handle(h) {}
    Routine(Routine&& o) noexcept : m_handle(std::exchange(o.m_handle, {})) {}
    Routine& operator=(Routine&& o) noexcept
    {
        if (this != &o) { Reset(); m_handle = std::exchange(o.m_handle, {}); }
        return *this;
    }
    ~Routine() { Reset(); }

    bool valid() const { return bool(m_handle); }
    bool done() const { return !m_handle || m_handle.done(); }
    Handle handle() const { return m_handle; }

    // Inline run.
    bool await_ready() const noexcept { return done(); }
    std::coroutine_handle<> await_suspend(Handle outer) noexcept;
    void await_resume();

private:
    void Reset() { if (m_handle) { m_handle.destroy(); m_handle = {}; } }
    Handle m_handle;
};

// The state of a started routine, shared with handles to it.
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

// A handle to a started routine. Awaiting it waits until the routine ends (normally, by error or when stopped).
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<RoutineTask> t) : m_task(std::move(t)) {}
    bool valid() const { return bool(m_task); }
    bool done() const { return !m_task || m_task->done; }
    void Stop();
    const std::shared_ptr<RoutineTask>& task() const { return m_task; }
    bool operator==(const RoutineHandle& o) const { return m_task == o.m_task; }

    bool await_ready() const noexcept { return done(); }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() const noexcept {}

private:
    std::shared_ptr<RoutineTask> m_task;
};

// Base for the waits below: records a condition on the routine's task; the scheduler resumes it once true.
struct WaitCondition {
    std::function<bool()> condition;
    bool await_ready() const { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

// Resumes on the next frame.
WaitCondition NextFrame();
// Resumes once `seconds` of real time (independent of the time scale) have passed.
WaitCondition WaitRealtime(float seconds);
// Resumes once `seconds` of scaled game time have passed.
WaitCondition WaitSeconds(float seconds);
// Resumes on the first pass on which `condition` holds (checked once per frame).
WaitCondition WaitUntil(std::function<bool()> condition);

// Runs started routines. One instance per process, advanced by the frame loop.
class Scheduler {
public:
    // Starts a routine now: its first step runs before this returns. `owner` may be null.
    static RoutineHandle Start(Object* owner, Routine routine);
    static void Stop(const std::shared_ptr<RoutineTask>& task);
    static void StopAllOf(const Object* owner);
    // Resumes every routine whose wait is over; called once per frame.
    static void Advance();
    static size_t RunningCount();
    // Running routines started with no owner object.
    static size_t UnownedRunningCount();
    static void Clear();
};

}  // namespace korel
