#pragma once
// The one life cycle of every worker thread of varnex: the loopback
// transmitter and receiver, the board's transmit and receive workers and the
// playback reader. Each owns one WorkerLifecycle; its owner (the block
// source, called from the GUI thread) drives it with run, pause and stop, and
// the worker's loop reads it and waits on it.
//
//          thread started
//                │
//                ▼
//          ┌──────────┐   set-up failed (stream, file)
//          │ STARTING │───────────────────────────────────────┐
//          └──────────┘                                       │
//                │ set up: started()                          │
//                │ (to RUNNING when run() came already)       │
//                ▼                                            │
//          ┌──────────┐   run()              ┌──────────┐     │
//          │   IDLE   │─────────────────────▶│ RUNNING  │     │
//          │          │◀─────────────────────│          │     │
//          └──────────┘   pause(), or the    └──────────┘     │
//                │        worker's fallIdle()      │          │
//                │ stop()                          │ stop()   │
//                ▼                                 │          │
//          ┌──────────┐◀───────────────────────────┘          │
//          │ STOPPING │◀── stop() from STARTING too           │
//          └──────────┘                                       │
//                │ loop left, stream or file closed:          │
//                │ finished()                                 │
//                ▼                                            │
//          ┌──────────┐◀──────────────────────────────────────┘
//          │ STOPPED  │   the owner joins the thread
//          └──────────┘
//
// Stop is: set STOPPING, wake the worker (the lifecycle's own wait, and
// through the waker any wait it does not own, such as a queue's), join. No
// thread is ever terminated. Every wait a worker makes is either on this
// lifecycle (woken at once by run, pause and stop) or bounded by
// kLongestUnwatchedWaitMs, so a worker sees a stop within that bound plus
// the step it is in (reading one file, queuing one block).
//
// The runtime's thread is an event loop, not a worker: it has no states of
// its own; its owner (the window) stops the sources' workers first
// (Runtime::shutdown), then quits the loop and joins the thread.
//
// run() and pause() in STOPPING or STOPPED change nothing; stop() in
// STOPPING or STOPPED changes nothing and still wakes.
//
// Threads: every member function may be called from any thread; the state
// is guarded by `mutex`. Lock order: `mutex` is a leaf. No other lock is
// taken while it is held, and the waker is called after it is released, so
// a waker may take the lock of the queue it wakes.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class WorkerLifecycle;

enum class WorkerState { Starting, Idle, Running, Stopping, Stopped };

// "starting", "idle", "running", "stopping", "stopped".
const char* workerStateName(WorkerState state);

class WorkerLifecycle {
public:
    using Clock = std::chrono::steady_clock;

    // The longest a worker waits without watching its lifecycle.
    static constexpr int kLongestUnwatchedWaitMs = 50;

    WorkerState state() const;
    // Waits until the state is `wanted` or `boundMs` passed; whether it is.
    // For owners and tests that need a transition to have happened.
    bool waitFor(WorkerState wanted, int boundMs) const;

    // ---- The owner's side.
    // IDLE to RUNNING; in STARTING remembered for started(). Whether that
    // changed anything.
    bool run();
    // RUNNING to IDLE; in STARTING forgets a run() that came. Whether that
    // changed anything.
    bool pause();
    // To STOPPING from STARTING, IDLE or RUNNING; then wakes the worker.
    void stop();
    // Called by stop() and pause() after the state changed, outside the
    // lock: wakes a wait the lifecycle does not own. Set before the thread
    // starts.
    void setWaker(std::function<void()> waker);

    // ---- The worker's side, on its thread.
    // Set-up done: STARTING to IDLE, or RUNNING when run() came. False (and
    // the state is left alone) when a stop came first.
    bool started();
    // RUNNING to IDLE on the worker's own account (its device failed).
    void fallIdle();
    // Waits while IDLE; returns the state that ended the wait.
    WorkerState waitWhileIdle();
    // Waits until `deadline` or until the state is no longer `from`;
    // returns the state then.
    WorkerState waitUntil(Clock::time_point deadline, WorkerState from = WorkerState::Running);
    // The loop has ended and released what it held: STOPPED.
    void finished();

private:
    void set(WorkerState next);

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    WorkerState state_ = WorkerState::Starting;
    bool runWanted = false;  // run() came while STARTING
    std::function<void()> waker;
};

// Stop, wake, join: how every owner ends its worker's thread. Nothing when
// the thread was never started.
void stopAndJoin(WorkerLifecycle& life, std::thread& thread);
