/*
 * Runs a function on its own thread and hands its end and its exception back to the routine that
 * waits for it. An optional hook, shared by all workers and guarded by a mutex, runs first on each
 * new thread.
 */
#include <korel/Engine.h>
#include <korel/routine/Worker.h>
#include <korel/time/Time.h>

#include <mutex>

#include "time/Internal.h"

namespace korel {

namespace {
std::mutex& HookMutex()
{
    static auto* m = new std::mutex();
    return *m;
}
std::function<void(const std::atomic<bool>&)>& Hook()
{
    static auto* h = new std::function<void(const std::atomic<bool>&)>();
    return *h;
}
}  // namespace

namespace {
const EngineReset s_reset([] { SetWorkerStartHook(nullptr); });
}  // namespace

void SetWorkerStartHook(std::function<void(const std::atomic<bool>& stop)> hook)
{
    std::lock_guard<std::mutex> lock(HookMutex());
    Hook() = std::move(hook);
}

namespace detail {

WorkerThread::WorkerThread(std::function<void(const std::atomic<bool>& stop)> work)
{
    // Captures copies of the pointers, not this, so the thread does not depend on the WorkerThread
    // object's address.
    m_thread = std::thread([stop = m_stop, finished = m_finished, error = m_error, work = std::move(work)] {
        try {
            std::function<void(const std::atomic<bool>&)> hook;
            {
                // Copied under the lock but called outside it, so a slow hook does not block other
                // workers.
                std::lock_guard<std::mutex> lock(HookMutex());
                hook = Hook();
            }
            if (hook) hook(*stop);
            work(*stop);
        } catch (...) {
            *error = std::current_exception();
        }
        // Stored last with release order, so a thread that reads it with acquire order also sees
        // the error.
        finished->store(true, std::memory_order_release);
    });
}

WorkerThread::~WorkerThread()
{
    // Blocks until the work returns; destroying a joinable std::thread would end the program.
    if (m_thread.joinable()) m_thread.join();
}

bool WorkerThread::ReadyToResume()
{
    // Under a virtual clock it waits for the thread, so the frame of resumption does not depend on
    // real thread speed.
    if (dynamic_cast<const VirtualClock*>(&detail::CurrentClock())) {
        if (m_thread.joinable()) m_thread.join();
        return true;
    }
    return finished();
}

void WorkerThread::Join()
{
    if (m_thread.joinable()) m_thread.join();
    // The exchange clears the error, so a second Join does not throw it again.
    if (*m_error) std::rethrow_exception(std::exchange(*m_error, nullptr));
}

}  // namespace detail
}  // namespace korel
