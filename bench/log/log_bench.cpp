// Throughput of the log console and its cost on the GUI thread. Each run
// installs the window's two consoles over a view, with descriptors 1 and 2
// pointed at /dev/null as the terminal and "../log.txt" in a scratch
// directory, and removes them before the figures are printed.
#include "logcontrol.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

const std::string LINE = "[RX Worker] block 000123 received, 1048576 samples, ok\n";

class Consoles {
public:
    Consoles()
    {
        previousDir = QDir::currentPath();
        QDir(scratch.path()).mkdir(QStringLiteral("work"));
        QDir::setCurrent(scratch.filePath(QStringLiteral("work")));
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut = ::dup(1);
        savedErr = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(null);
        coutLog = std::make_unique<LogControl>(&view, std::cout, Qt::black, QStringLiteral("cout"));
        cerrLog = std::make_unique<LogControl>(&view, std::cerr, Qt::red, QStringLiteral("cerr"));
    }
    ~Consoles()
    {
        cerrLog.reset();
        coutLog.reset();
        std::fflush(stdout);
        ::dup2(savedOut, 1);
        ::dup2(savedErr, 2);
        ::close(savedOut);
        ::close(savedErr);
        QDir::setCurrent(previousDir);
    }

    QTextBrowser view;
    std::unique_ptr<LogControl> coutLog;
    std::unique_ptr<LogControl> cerrLog;

private:
    QTemporaryDir scratch;
    QString previousDir;
    int savedOut = -1;
    int savedErr = -1;
};

// A writer's burst of BURST lines, one write(2) per line on descriptor 1,
// while the GUI thread is not running its event loop: how fast a writer
// gets rid of its lines (the burst fits the pipe, so this is the writer's
// own cost). Between bursts, untimed, the reader catches up.
constexpr int BURST = 4096;

bool waitForPipeLines(const LogControl& log, std::uint64_t count)
{
    QElapsedTimer timer;
    timer.start();
    while (log.pipeLines() < count) {
        if (timer.elapsed() > 60000)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void BM_WriterBurstToDescriptor(benchmark::State& state)
{
    Consoles consoles;
    waitForPipeLines(*consoles.cerrLog, 1);
    std::uint64_t expected = consoles.cerrLog->pipeLines();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < BURST; ++i) {
            if (::write(1, LINE.data(), LINE.size()) != static_cast<ssize_t>(LINE.size()))
                state.SkipWithError("write failed");
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        expected += BURST;
        if (!waitForPipeLines(*consoles.cerrLog, expected))
            state.SkipWithError("reader fell behind by a minute");
    }
    state.SetItemsProcessed(state.iterations() * BURST);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_WriterBurstToDescriptor)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Sustained: BURST lines written and every one recorded (entry, log file,
// terminal copy) by the reader thread, GUI thread still busy.
void BM_SustainedThroughDescriptor(benchmark::State& state)
{
    Consoles consoles;
    waitForPipeLines(*consoles.cerrLog, 1);
    std::uint64_t expected = consoles.cerrLog->pipeLines();
    for (auto _ : state) {
        for (int i = 0; i < BURST; ++i) {
            if (::write(1, LINE.data(), LINE.size()) != static_cast<ssize_t>(LINE.size()))
                state.SkipWithError("write failed");
        }
        expected += BURST;
        if (!waitForPipeLines(*consoles.cerrLog, expected))
            state.SkipWithError("reader fell behind by a minute");
    }
    state.SetItemsProcessed(state.iterations() * BURST);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_SustainedThroughDescriptor)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same through std::cout (the stream path, which formats the entry in
// the writer's thread).
void BM_WriterLinesToStream(benchmark::State& state)
{
    Consoles consoles;
    for (auto _ : state)
        std::cout << LINE;
    state.SetItemsProcessed(state.iterations());
    QCoreApplication::processEvents();
}
BENCHMARK(BM_WriterLinesToStream)->UseRealTime();

// GUI thread: one batch of arg lines shown in the view (the view already
// full, as in a long session).
void BM_GuiCostPerShownLine(benchmark::State& state)
{
    Consoles consoles;
    const int batch = static_cast<int>(state.range(0));
    for (int i = 0; i < LogControl::VIEW_LINES; ++i)
        std::cout << LINE;
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < batch; ++i)
            std::cout << LINE;
        state.ResumeTiming();
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_GuiCostPerShownLine)->Arg(1)->Arg(100)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
