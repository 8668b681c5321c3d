#pragma once
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace korel {

class Object;
struct RoutineTask;  // the state of a started routine (engine/src/routine/Internal.h)
namespace detail {
struct RoutineAccess;
}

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

// A handle to a started routine. Awaiting it waits until the routine ends (normally, by error or when stopped).
class RoutineHandle {
public:
    RoutineHandle() = default;
    bool valid() const { return bool(m_task); }
    bool done() const;
    void Stop();
    bool operator==(const RoutineHandle& o) const { return m_task == o.m_task; }

    bool await_ready() const noexcept { return done(); }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() const noexcept {}

private:
    friend struct detail::RoutineAccess;
    friend class Scheduler;  // the only maker of handles to started routines
    explicit RoutineHandle(std::shared_ptr<RoutineTask> t) : m_task(std::move(t)) {}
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
    static size_t RunningCount();
};

// A value that a routine started with a callback hands back to the routine that waits for it:
//
//     korel::RoutineResult<bool> restarted(false);
//     co_await StartRoutine(CheckAndUpdate(restarted.Callback()));
//     if (*restarted) ...
//
// The value is shared with the callback, so a callback that runs after the waiting routine has gone (stopped, or
// its object destroyed) writes into nothing freed.
// g++ 12 destroys an aggregate temporary made inside a co_await expression twice; a lambda is one, and a lambda
// there that captures by value something with a destructor (a shared_ptr, a string) frees it while it is still in
// use. Callback() gives an object with a constructor of its own, which is safe there. Write no capturing lambda
// inside a co_await (a source test checks it): name it in a statement of its own, or use this.
template <class T>
class RoutineResult {
public:
    // Stores what it is called with; converts to any std::function whose argument can be assigned to T.
    class Setter {
    public:
        explicit Setter(std::shared_ptr<T> target) : m_target(std::move(target)) {}
        template <class V>
        void operator()(V&& value) const
        {
            *m_target = std::forward<V>(value);
        }

    private:
        std::shared_ptr<T> m_target;
    };

    explicit RoutineResult(T initial = T()) : m_value(std::make_shared<T>(std::move(initial))) {}
    Setter Callback() const { return Setter(m_value); }
    T& operator*() const { return *m_value; }
    T* operator->() const { return m_value.get(); }

private:
    std::shared_ptr<T> m_value;
};

}  // namespace korel
