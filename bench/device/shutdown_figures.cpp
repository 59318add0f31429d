// How long each source takes to stop its worker threads (stop, wake, join:
// worker_lifecycle.h), from each state a worker can be in, and how long the
// whole runtime takes to shut down as the window closes (every source's
// workers, then the runtime thread's event loop). The loopback device, a
// playback of one recording and the board against xdma-sim. Prints, per
// row, the median and the largest of the repetitions in milliseconds.
//
// Usage: bench_worker_shutdown [repetitions, default 5] [path/to/xdma-sim]
#include "block_source.h"
#include "board_source.h"
#include "loopback_source.h"
#include "playback_source.h"
#include "runtime.h"
#include "sample_file.h"
#include "sample_types.h"
#include "waveform.h"
#include "worker_lifecycle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

enum class Phase { Idle, Receiving, SendingAndReceiving };

const char* phaseName(Phase p)
{
    switch (p) {
    case Phase::Idle:
        return "idle";
    case Phase::Receiving:
        return "receiving";
    case Phase::SendingAndReceiving:
        return "sending+receiving";
    }
    return "?";
}

void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double elapsedMs(const QElapsedTimer& clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// The figures' own stream: the driver library prints its progress on
// standard output, which is sent to /dev/null while the figures are made.
FILE* figures = stdout;

void report(const std::string& label, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::fprintf(figures, "%-44s median %8.2f ms   max %8.2f ms   (%zu runs)\n", label.c_str(), ms[ms.size() / 2],
                 ms.back(), ms.size());
    std::fflush(figures);
}

class Simulator {
public:
    explicit Simulator(const QString& path)
    {
        sim.start(path, QStringList{QStringLiteral("--dir"), dir.path(), QStringLiteral("--rate"), QStringLiteral("0"),
                                    QStringLiteral("--exit-with-parent")});
        sim.waitForStarted();
        QByteArray out;
        while (!out.contains("ready") && sim.waitForReadyRead(10000))
            out += sim.readAllStandardOutput();
        qputenv("ZELT_XDMA_DIR", dir.path().toLocal8Bit());
    }
    ~Simulator()
    {
        qunsetenv("ZELT_XDMA_DIR");
        sim.terminate();
        sim.waitForFinished(5000);
    }

private:
    QTemporaryDir dir;
    QProcess sim;
};

// Brings the source's workers to `phase` (each worker in the state it
// reports), lets it run a little, and times stopThreads.
double stopFrom(BlockSource& source, Phase phase)
{
    QString error;
    if (!source.launch(error)) {
        std::cerr << "launch failed: " << error.toStdString() << std::endl;
        return -1;
    }
    for (const auto& w : source.workers())
        w.second->waitFor(WorkerState::Idle, 30000);
    if (phase != Phase::Idle)
        source.startReceive();
    if (phase == Phase::SendingAndReceiving)
        source.startSend(standardLfmPulseTrain());
    runEvents(500);
    QElapsedTimer clock;
    clock.start();
    source.stopThreads();
    const double ms = elapsedMs(clock);
    source.release();
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    registerSampleTypes();
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString simPath = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(XDMA_SIM_PATH);

    QTemporaryDir recording;
    const std::vector<std::complex<float>> train = standardLfmPulseTrain();
    std::vector<std::complex<float>> block(PlaybackSource::kFileSamples);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = train[i % train.size()];
    writeSampleFile(recording.filePath(QStringLiteral("data_20250220_164345_100_idx0.bin")).toStdString(), block);
    const QStringList files = PlaybackSource::scanFolder(recording.path()).files;

    struct Kind {
        const char* name;
        bool board;
        std::function<std::unique_ptr<BlockSource>()> make;
    };
    const Kind kinds[] = {
        {"loopback", false, [] { return std::make_unique<LoopbackSource>(QStringLiteral("loop")); }},
        {"playback", false,
         [&] { return std::make_unique<PlaybackSource>(QStringLiteral("回放"), recording.path(), files); }},
        {"board (xdma-sim)", true, [] { return std::make_unique<BoardSource>(QStringLiteral("0_Device"), 0); }},
    };

    std::fflush(stdout);
    figures = fdopen(::dup(STDOUT_FILENO), "w");
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    std::fprintf(figures, "Worker shutdown: stop, wake, join of every worker of a source\n");
    for (const Kind& kind : kinds) {
        for (Phase phase : {Phase::Idle, Phase::Receiving, Phase::SendingAndReceiving}) {
            std::vector<double> ms;
            for (int r = 0; r < repetitions; ++r) {
                std::unique_ptr<Simulator> sim;
                if (kind.board)
                    sim = std::make_unique<Simulator>(simPath);
                std::unique_ptr<BlockSource> source = kind.make();
                ms.push_back(stopFrom(*source, phase));
            }
            report(std::string(kind.name) + ", " + phaseName(phase), ms);
        }
    }

    // The window's close path: the runtime in its thread, streaming, then
    // shutdown (every source's workers) and the runtime thread quit and
    // joined.
    for (bool board : {false, true}) {
        std::vector<double> ms;
        for (int r = 0; r < repetitions; ++r) {
            std::unique_ptr<Simulator> sim;
            if (board)
                sim = std::make_unique<Simulator>(simPath);
            else
                qputenv("ZELT_XDMA_DIR", recording.path().toLocal8Bit());  // no board nodes there
            auto* thread = new QThread();
            auto* runtime = new Runtime();
            runtime->moveToThread(thread);
            QObject::connect(thread, &QThread::finished, runtime, &QObject::deleteLater);
            thread->start();
            runtime->detectDevices();
            runtime->startSend(standardLfmPulseTrain());
            runtime->startReceive();
            runEvents(1000);
            QElapsedTimer clock;
            clock.start();
            runtime->shutdown();
            thread->quit();
            thread->wait();
            ms.push_back(elapsedMs(clock));
            delete thread;
            qunsetenv("ZELT_XDMA_DIR");
        }
        report(board ? "runtime close, board streaming" : "runtime close, loopback streaming", ms);
    }
    return 0;
}
