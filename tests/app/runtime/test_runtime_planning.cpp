// The pipeline's FFTW plans are made on the runtime's own thread, never on
// the thread that built the runtime (the GUI thread in varnex), and frames
// follow once they are made.
#include "wait_until.h"
#include "runtime.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

TEST(RuntimePlanning, PlansOnItsOwnThreadAndThenMakesFrames)
{
    QThread thread;
    auto* runtime = new Runtime();
    runtime->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, runtime, &QObject::deleteLater);
    QObject::connect(&thread, &QThread::started, runtime, &Runtime::preparePipeline);
    std::atomic<QThread*> plannedOn{nullptr};
    std::atomic<int> readyCount{0};
    QObject::connect(
        runtime, &Runtime::pipelineReady, runtime,
        [&] {
            plannedOn = QThread::currentThread();
            ++readyCount;
        },
        Qt::DirectConnection);
    std::atomic<int> frames{0};
    QObject::connect(runtime, &Runtime::frameReady, runtime, [&](RadarFramePtr frame) {
        if (frame)
            ++frames;
    }, Qt::DirectConnection);

    thread.start();
    ASSERT_TRUE(waitUntil([&] { return frames.load() >= 2; }));
    EXPECT_EQ(plannedOn.load(), &thread);
    EXPECT_EQ(readyCount.load(), 1) << "planned once, however many updates followed";

    QMetaObject::invokeMethod(runtime, &Runtime::shutdown, Qt::BlockingQueuedConnection);
    thread.quit();
    ASSERT_TRUE(thread.wait(10000));
}
