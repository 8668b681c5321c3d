#pragma once
#include <korel/routine/Routine.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace korel {

namespace detail {
// The thread behind one piece of work: started at once, joined when the work is awaited or dropped.
class WorkerThread {
public:
    explicit WorkerThread(std::function<void(const std::atomic<bool>& stop)> work);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    bool finished() const { return m_finished->load(std::memory_order_acquire); }
    // On a virtual clock the work is waited for where it is awaited, so that a run sees the same frames every
    // time; on the real clock the awaiting routine waits frame by frame.
    bool ReadyToResume();
    // Waits for the thread; rethrows, on the calling thread, an error that the work threw.
    void Join();
    void RequestStop() { m_stop->store(true); }

private:
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> m_finished = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::exception_ptr> m_error = std::make_shared<std::exception_ptr>();
    std::thread m_thread;
};
}  // namespace detail

// Long file work (digests, durable copies) run off the main thread while the routine that awaits it waits frame
// by frame. `co_await` gives the work's result, or rethrows its error, in the routine on the main thread.
// On a virtual clock the routine waits for the work within its frame instead, so that the run sees the same frames
// every time. Dropping an unfinished job (its routine was stopped) asks the work to stop, through the flag handed to it, and
// waits for it: no worker outlives the routine that started it.
//
// Name the job in its own statement before awaiting it: its work is a lambda, which must not be made inside a
// co_await expression (see RoutineResult in korel/routine/Routine.h).
template <class T = void>
class WorkerJob {
public:
    template <class F>
    explicit WorkerJob(F work)
        : m_result(std::make_shared<std::optional<Stored>>()),
          m_thread(std::make_unique<detail::WorkerThread>(
              [result = m_result, work = std::move(work)](const std::atomic<bool>& stop) mutable {
                  if constexpr (std::is_void_v<T>) {
                      work(stop);
                      result->emplace();
                  } else {
                      result->emplace(work(stop));
                  }
              }))
    {
    }
    ~WorkerJob()
    {
        if (m_thread) m_thread->RequestStop();
    }
    WorkerJob(WorkerJob&&) noexcept = default;

    bool done() const { return m_thread->finished(); }

    bool await_ready() { return m_thread->ReadyToResume(); }
    void await_suspend(Routine::Handle h)
    {
        detail::WorkerThread* t = m_thread.get();
        WaitCondition{[t] { return t->finished(); }}.await_suspend(h);
    }
    T await_resume()
    {
        m_thread->Join();
        if constexpr (!std::is_void_v<T>) return std::move(**m_result);
    }

private:
    struct Empty {};
    using Stored = std::conditional_t<std::is_void_v<T>, Empty, T>;
    std::shared_ptr<std::optional<Stored>> m_result;
    std::unique_ptr<detail::WorkerThread> m_thread;
};

// Tests: called on the worker thread before each piece of work, with the job's stop flag, so that a test can hold
// the work while frames run. Set none to remove it.
void SetWorkerStartHook(std::function<void(const std::atomic<bool>& stop)> hook);

}  // namespace korel
