/*
 * Implements the worker state machine. The owner's run, pause and stop change the state under
 * `mutex`, and the worker's loop reports set-up, failure and exit while waiting on the condition
 * variable. Every transition goes through set, which notifies all waiters. stop and pause call the
 * waker only after the lock is released.
 */
#include "worker_lifecycle.h"

const char* workerStateName(WorkerState state)
{
    switch (state) {
    case WorkerState::Starting:
        return "starting";
    case WorkerState::Idle:
        return "idle";
    case WorkerState::Running:
        return "running";
    case WorkerState::Stopping:
        return "stopping";
    case WorkerState::Stopped:
        return "stopped";
    }
    // Reached only for a value outside the five enumerators, such as an integer cast to the enum.
    return "?";
}

WorkerState WorkerLifecycle::state() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return state_;
}

bool WorkerLifecycle::waitFor(WorkerState wanted, int boundMs) const
{
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is checked before any wait, so a state already equal to `wanted` returns true
    // at once. On timeout the predicate's last value is returned.
    return changed.wait_for(lock, std::chrono::milliseconds(boundMs), [&] { return state_ == wanted; });
}

// Every caller here holds `mutex`. notify_all wakes every wait on this lifecycle, whatever state
// it waits for.
void WorkerLifecycle::set(WorkerState next)
{
    state_ = next;
    changed.notify_all();
}

bool WorkerLifecycle::run()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (state_ == WorkerState::Starting) {
        // A second run() during STARTING reports no change.
        const bool changes = !runWanted;
        runWanted = true;
        return changes;
    }
    if (state_ != WorkerState::Idle)
        return false;
    set(WorkerState::Running);
    return true;
}

bool WorkerLifecycle::pause()
{
    bool wake = false;
    bool changes = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (state_ == WorkerState::Starting) {
            // Reports a change only if a run() had been remembered.
            changes = runWanted;
            runWanted = false;
        } else if (state_ == WorkerState::Running) {
            set(WorkerState::Idle);
            wake = changes = true;
        }
    }
    // A worker blocked in a queue while running is let go, so it sees IDLE.
    if (wake && waker)
        waker();
    return changes;
}

void WorkerLifecycle::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (state_ != WorkerState::Stopping && state_ != WorkerState::Stopped)
            set(WorkerState::Stopping);
    }
    if (waker)
        waker();
}

void WorkerLifecycle::setWaker(std::function<void()> w)
{
    waker = std::move(w);
}

bool WorkerLifecycle::started()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (state_ != WorkerState::Starting)
        return false;
    set(runWanted ? WorkerState::Running : WorkerState::Idle);
    runWanted = false;
    return true;
}

void WorkerLifecycle::fallIdle()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (state_ == WorkerState::Running)
        set(WorkerState::Idle);
}

WorkerState WorkerLifecycle::waitWhileIdle()
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return state_ != WorkerState::Idle; });
    return state_;
}

WorkerState WorkerLifecycle::waitUntil(Clock::time_point deadline, WorkerState from)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Returns at the deadline with the state still `from`; a spurious wake re-checks the
    // predicate.
    changed.wait_until(lock, deadline, [&] { return state_ != from; });
    return state_;
}

void WorkerLifecycle::finished()
{
    std::lock_guard<std::mutex> lock(mutex);
    set(WorkerState::Stopped);
}

void stopAndJoin(WorkerLifecycle& life, std::thread& thread)
{
    // Stop comes before join so that a worker waiting in IDLE or in a queue wakes and leaves its
    // loop; joining first could block indefinitely.
    life.stop();
    if (thread.joinable())
        thread.join();
}
