// Figures for recording and playback.
//
// Recording: FileOperations::saveDataFiles records one full batch (25 files)
// from a runtime holding a known block, with its dialog, on an offscreen
// GUI thread. A 1 ms timer on that thread notes every return to the event
// loop; the longest gap between two notes within each file is the time the
// GUI thread was held by that file (the 100 ms pauses run the event loop and
// so count as free).
//
// Playback: a PlaybackSource plays the recorded batch to a receiver on this
// thread; each update's file read plus hand-over (the queued copy) is
// compared with the 200 ms update period.

#include "file_operations.h"
#include "playback_source.h"
#include "runtime.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <vector>

namespace {

qint64 threadCpuMicros()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Per file: the longest wall-clock gap between two returns to the event
// loop, and the GUI thread's own CPU time in that kind of gap (which leaves
// out the time the thread waited for a core on a loaded machine).
struct Stretches {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 lastCpu = 0;
    int file = -1;
    std::vector<qint64> worstPerFileUs = std::vector<qint64>(25, 0);
    std::vector<qint64> worstCpuPerFileUs = std::vector<qint64>(25, 0);
};

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    registerSampleTypes();

    QTemporaryDir scratchOwner(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/zelt-bench-XXXXXX")
                                        : QDir::tempPath() + QStringLiteral("/zelt-bench-XXXXXX"));
    if (!scratchOwner.isValid()) {
        std::fprintf(stderr, "cannot create a scratch directory\n");
        return 1;
    }
    const QString dataRoot = scratchOwner.filePath(QStringLiteral("data"));

    Runtime runtime;
    std::vector<std::complex<float>> block(RX_BLOCK_SAMPLES);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = {static_cast<float>(i % 977), -static_cast<float>(i % 131)};
    runtime.getLoopRxData(block);

    QWidget parent;
    parent.show();
    FileOperations files(&parent, &runtime, dataRoot);

    // Recording.
    Stretches s;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = s.clock.nsecsElapsed() / 1000;
        const qint64 cpu = threadCpuMicros();
        if (auto* dialog = parent.findChild<QProgressDialog*>(QStringLiteral("saveProgressDialog"))) {
            // The stretch that ended with a file's progress step belongs to
            // that file.
            const int file = std::max(0, std::min(24, dialog->value() / 4 - 1));
            if (s.file >= 0) {
                auto& wall = s.worstPerFileUs[static_cast<std::size_t>(file)];
                auto& own = s.worstCpuPerFileUs[static_cast<std::size_t>(file)];
                wall = std::max(wall, now - s.last);
                own = std::max(own, cpu - s.lastCpu);
            }
            s.file = file;
        }
        s.last = now;
        s.lastCpu = cpu;
    });
    probe.start(1);
    s.clock.start();
    // The batch's console lines go nowhere; the figures come after.
    std::fflush(stdout);
    const int savedStdout = ::dup(1);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 1);
    QElapsedTimer batchClock;
    batchClock.start();
    files.saveDataFiles();
    const double batchSeconds = static_cast<double>(batchClock.nsecsElapsed()) / 1e9;
    probe.stop();
    std::cout.flush();
    ::dup2(savedStdout, 1);
    ::close(savedStdout);
    ::close(devNull);

    const QStringList batches = QDir(dataRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const QString batchDir = batches.isEmpty() ? QString() : QDir(dataRoot).filePath(batches.front());
    const int written = QDir(batchDir).entryList(QDir::Files).size();
    const double pauses = 25 * 0.1;
    const double bytes = 25.0 * 8388608.0;
    const qint64 worst = *std::max_element(s.worstPerFileUs.begin(), s.worstPerFileUs.end());
    std::vector<double> perFile(s.worstPerFileUs.begin(), s.worstPerFileUs.end());
    std::vector<double> cpuPerFile(s.worstCpuPerFileUs.begin(), s.worstCpuPerFileUs.end());
    const double worstCpu = *std::max_element(cpuPerFile.begin(), cpuPerFile.end());
    std::printf("recording: %d files, total %.3f s (pauses 2.500 s), writing %.3f s\n", written,
                 batchSeconds, batchSeconds - pauses);
    std::printf("recording: throughput %.0f MiB/s over the batch, %.0f MiB/s pauses aside\n",
                 bytes / 1048576.0 / batchSeconds, bytes / 1048576.0 / (batchSeconds - pauses));
    std::printf(
                 "recording: longest GUI-thread stretch per file: median %.1f ms, worst %.1f ms (goal 20 ms, "
                 "worst/goal %.2f)\n",
                 percentile(perFile, 0.5) / 1000.0, static_cast<double>(worst) / 1000.0,
                 static_cast<double>(worst) / 20000.0);
    std::printf("recording: GUI-thread CPU time in that stretch: median %.1f ms, worst %.1f ms (worst/goal %.2f)\n",
                percentile(cpuPerFile, 0.5) / 1000.0, worstCpu / 1000.0, worstCpu / 20000.0);

    std::printf("recording: per file, wall/CPU ms:");
    for (std::size_t i = 0; i < perFile.size(); ++i)
        std::printf(" %.0f/%.0f", perFile[i] / 1000.0, cpuPerFile[i] / 1000.0);
    std::printf("\n");

    // Playback of the batch just recorded (the files are in the page cache).
    const PlaybackSource::FolderScan scan = PlaybackSource::scanFolder(batchDir);
    PlaybackSource source(QStringLiteral("bench"), batchDir, scan.files, 20);
    std::vector<double> stepsMs;
    QObject receiver;
    std::vector<std::complex<float>> taken;
    QObject::connect(&source, &BlockSource::blockWaiting, &receiver,
                     [&] {
                         if (source.takeNewestBlock(taken))
                             stepsMs.push_back(static_cast<double>(source.lastStepMicros()) / 1000.0);
                     },
                     Qt::QueuedConnection);
    QString error;
    if (!source.launch(error)) {
        std::fprintf(stderr, "playback: %s\n", qPrintable(error));
        return 1;
    }
    source.startReceive();
    QElapsedTimer wait;
    wait.start();
    while (stepsMs.size() < 50 && wait.elapsed() < 60000)
        app.processEvents(QEventLoop::AllEvents, 5);
    source.stopThreads();
    if (stepsMs.size() < 3) {
        std::fprintf(stderr, "playback: too few updates\n");
        return 1;
    }
    // The first step's figure can land before it is noted; drop it.
    stepsMs.erase(stepsMs.begin());
    const double median = percentile(stepsMs, 0.5);
    const double worstStep = *std::max_element(stepsMs.begin(), stepsMs.end());
    std::printf(
                 "playback: read + hand-over per update over %zu updates: median %.2f ms (%.1f %% of 200 ms), "
                 "worst %.2f ms (%.1f %%)\n",
                 stepsMs.size(), median, median / 2.0, worstStep, worstStep / 2.0);
    return 0;
}
