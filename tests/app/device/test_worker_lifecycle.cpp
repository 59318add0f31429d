// The one worker life cycle: its transitions, its waits, and every worker
// of the loopback and playback sources stopped from each state it can be in.
// (The board's workers: test_board_source.cpp, against the simulator.)
#include "loopback_source.h"
#include "playback_source.h"
#include "sample_file.h"
#include "wait_until.h"
#include "worker_lifecycle.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <complex>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Samples = std::vector<std::complex<float>>;

// One value per WorkerLifecycle call that a case can replay in order.
enum class Op { Run, Pause, Stop, Started, FallIdle, Finished };

// Each case replays a sequence of calls on a fresh lifecycle and compares the resulting state.
// Runs and pauses made before started() carry into it, and stop wins over them.
TEST(WorkerLifecycle, TransitionsFollowTheDiagram)
{
    struct Case {
        const char* name;
        std::vector<Op> ops;
        WorkerState expected;
    };
    const Case cases[] = {
        {"fresh", {}, WorkerState::Starting},
        {"set up", {Op::Started}, WorkerState::Idle},
        {"a run before set-up is kept", {Op::Run, Op::Started}, WorkerState::Running},
        {"a run paused before set-up is forgotten", {Op::Run, Op::Pause, Op::Started}, WorkerState::Idle},
        {"a stop before set-up wins over it", {Op::Stop, Op::Started}, WorkerState::Stopping},
        {"set-up failed", {Op::Finished}, WorkerState::Stopped},
        {"run", {Op::Started, Op::Run}, WorkerState::Running},
        {"pause", {Op::Started, Op::Run, Op::Pause}, WorkerState::Idle},
        {"the device failed", {Op::Started, Op::Run, Op::FallIdle}, WorkerState::Idle},
        {"a failure while idle changes nothing", {Op::Started, Op::FallIdle}, WorkerState::Idle},
        {"stop while idle", {Op::Started, Op::Stop}, WorkerState::Stopping},
        {"stop while running", {Op::Started, Op::Run, Op::Stop}, WorkerState::Stopping},
        {"run and pause after a stop change nothing", {Op::Started, Op::Stop, Op::Run, Op::Pause},
         WorkerState::Stopping},
        {"the loop ended", {Op::Started, Op::Run, Op::Stop, Op::Finished}, WorkerState::Stopped},
        {"nothing leaves STOPPED", {Op::Started, Op::Stop, Op::Finished, Op::Stop, Op::Run, Op::FallIdle},
         WorkerState::Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerLifecycle life;
        for (Op op : c.ops) {
            switch (op) {
            case Op::Run:
                life.run();
                break;
            case Op::Pause:
                life.pause();
                break;
            case Op::Stop:
                life.stop();
                break;
            case Op::Started:
                life.started();
                break;
            case Op::FallIdle:
                life.fallIdle();
                break;
            case Op::Finished:
                life.finished();
                break;
            }
        }
        // Comparing state names rather than enum values makes a failure print readable state
        // names.
        EXPECT_STREQ(workerStateName(life.state()), workerStateName(c.expected));
    }
}

// A worker waiting on its lifecycle is let go by the owner's call at once,
// not at the end of a bound; the waker runs for the waits it does not own.
TEST(WorkerLifecycle, OwnersCallsWakeTheWaitingWorker)
{
    // Describes one case: the state the worker waits in, the owner's call that must release it,
    // the state the wait must return, and how often the waker must run.
    struct Case {
        const char* name;
        WorkerState waitingIn;  // where the worker waits
        std::function<void(WorkerLifecycle&)> call;
        WorkerState after;
        int wakes;  // waker calls
    };
    const Case cases[] = {
        {"run wakes an idle worker", WorkerState::Idle, [](WorkerLifecycle& l) { l.run(); }, WorkerState::Running, 0},
        {"stop wakes an idle worker", WorkerState::Idle, [](WorkerLifecycle& l) { l.stop(); }, WorkerState::Stopping,
         1},
        {"pause wakes a running worker's pacing wait", WorkerState::Running, [](WorkerLifecycle& l) { l.pause(); },
         WorkerState::Idle, 1},
        {"stop wakes a running worker's pacing wait", WorkerState::Running, [](WorkerLifecycle& l) { l.stop(); },
         WorkerState::Stopping, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerLifecycle life;
        std::atomic<int> wakes{0};
        // Counts the waker's calls so each case can check whether its call needed the waker to end
        // the wait.
        life.setWaker([&] { ++wakes; });
        life.started();
        // Moves the lifecycle to Running before the thread starts, so the worker blocks in the
        // timed wait instead of the idle wait.
        if (c.waitingIn == WorkerState::Running)
            life.run();
        std::atomic<bool> woken{false};
        WorkerState seen = WorkerState::Starting;
        // The wait's return value is stored for the check below. An hour-long deadline means that
        // only the owner's call can end the wait within the test.
        std::thread worker([&] {
            // A pacing wait far longer than any test: only the call ends it.
            seen = c.waitingIn == WorkerState::Idle
                       ? life.waitWhileIdle()
                       : life.waitUntil(WorkerLifecycle::Clock::now() + std::chrono::hours(1));
            woken = true;
        });
        // Nothing orders this call after the worker has begun waiting, so a case passes only if
        // the wait ends whichever runs first.
        c.call(life);
        worker.join();
        EXPECT_TRUE(woken.load());
        EXPECT_STREQ(workerStateName(seen), workerStateName(c.after));
        EXPECT_EQ(wakes.load(), c.wakes);
    }
}

// ---- Every worker of a source, stopped from each state.

enum class Phase {
    // Stopped without waiting for Idle, so stopThreads can meet a worker that is still starting.
    JustLaunched,   // stopped at once: STARTING or IDLE, whichever it reached
    Idle,           // set up, nothing started
    Receiving,      // reception started, nothing sent: a receiver waits for data
    SendingAndReceiving,
};

// Readable phase names for SCOPED_TRACE, so a failure shows which phase it happened in.
const char* phaseName(Phase p)
{
    switch (p) {
    case Phase::JustLaunched:
        return "just launched";
    case Phase::Idle:
        return "idle";
    case Phase::Receiving:
        return "receiving";
    case Phase::SendingAndReceiving:
        return "sending and receiving";
    }
    return "?";
}

struct SourceCase {
    const char* kind;
    // Builds a fresh source for the capture folder. The loopback factory ignores the folder.
    std::function<std::unique_ptr<BlockSource>(const QString& folder)> make;
    // Which workers are RUNNING in each started phase.
    std::vector<const char*> runningWhenReceiving;
    std::vector<const char*> runningWhenSending;
};

// Compares by string content rather than by pointer, since worker names come from the source while
// the lists come from string literals here.
bool contains(const std::vector<const char*>& names, const char* name)
{
    for (const char* n : names)
        if (QByteArray(n) == name)
            return true;
    return false;
}

// Every worker of each source kind is stopped from every phase. After stopThreads all must report
// stopped, and a second stopThreads must return as well.
TEST(WorkerShutdown, EveryWorkerStopsFromEveryState)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString capture = dir.filePath(QStringLiteral("data_20250220_164345_100_idx0.bin"));
    // A single full-length capture is enough for the playback source to launch.
    ASSERT_TRUE(writeSampleFile(capture.toStdString(), Samples(PlaybackSource::kFileSamples, {0.5f, 0.0f})));

    // Loopback runs only rx while receiving and both tx and rx while sending. Playback's single
    // reader runs in both phases.
    const SourceCase sources[] = {
        {"loopback", [](const QString&) { return std::make_unique<LoopbackSource>(QStringLiteral("loop")); },
         {"rx"}, {"tx", "rx"}},
        {"playback",
         [](const QString& folder) {
             return std::make_unique<PlaybackSource>(QStringLiteral("回放"), folder,
                                                     PlaybackSource::scanFolder(folder).files, 10);
         },
         {"reader"}, {"reader"}},
    };
    const Phase phases[] = {Phase::JustLaunched, Phase::Idle, Phase::Receiving, Phase::SendingAndReceiving};
    // The train passed to startSend in the sending phase, 1,048,576 samples long.
    const Samples train(1u << 20, {0.25f, 0.0f});

    for (const SourceCase& kind : sources) {
        for (Phase phase : phases) {
            SCOPED_TRACE(std::string(kind.kind) + ", " + phaseName(phase));
            std::unique_ptr<BlockSource> source = kind.make(dir.path());
            QString error;
            ASSERT_TRUE(source->launch(error)) << error.toStdString();
            // Taken before stopping, as pairs of name and lifecycle pointer, so the states can
            // still be read after stopThreads.
            const auto workers = source->workers();
            ASSERT_FALSE(workers.empty());
            // Every phase except JustLaunched first waits for each worker to finish setting up, so
            // the later checks start from Idle.
            if (phase != Phase::JustLaunched) {
                for (const auto& w : workers) {
                    ASSERT_TRUE(w.second->waitFor(WorkerState::Idle, 30000)) << w.first;
                }
            }
            if (phase == Phase::Receiving || phase == Phase::SendingAndReceiving)
                source->startReceive();
            if (phase == Phase::SendingAndReceiving)
                source->startSend(train);
            const std::vector<const char*>& running =
                phase == Phase::SendingAndReceiving ? kind.runningWhenSending : kind.runningWhenReceiving;
            // In the started phases, each worker named in the table must be running and every
            // other worker idle.
            if (phase == Phase::Receiving || phase == Phase::SendingAndReceiving) {
                for (const auto& w : workers) {
                    EXPECT_STREQ(workerStateName(w.second->state()),
                                 contains(running, w.first) ? "running" : "idle")
                        << w.first;
                }
            }

            // Returns only once every thread is joined.
            source->stopThreads();
            // After stopThreads has returned, every worker must report stopped, whichever phase it
            // was stopped from.
            for (const auto& w : workers) {
                EXPECT_STREQ(workerStateName(w.second->state()), "stopped") << w.first;
            }
            // A second stop (the destructor's) finds nothing left to do.
            source->stopThreads();
        }
    }
}

}  // namespace
