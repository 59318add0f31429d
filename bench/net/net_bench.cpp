// Reaction and poll cost of the UDP node on the window's thread. Master and
// slave run in this process on loopback ports 18888 and 19999, broadcasting
// to 127.255.255.255; console lines are formatted but not shown.
#include "udp_node.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>

namespace {

constexpr unsigned short BENCH_SERVER_PORT = 18888;
constexpr unsigned short BENCH_CLIENT_PORT = 19999;
const char* const LOOPBACK_BROADCAST = "127.255.255.255";

// Swallows what the node prints while in scope.
class QuietConsole {
public:
    QuietConsole() : savedOut(std::cout.rdbuf(sink.rdbuf())), savedErr(std::cerr.rdbuf(sink.rdbuf())) {}
    ~QuietConsole()
    {
        std::cout.rdbuf(savedOut);
        std::cerr.rdbuf(savedErr);
    }
    void clear() { sink.str(std::string()); }

private:
    std::ostringstream sink;
    std::streambuf* savedOut;
    std::streambuf* savedErr;
};

struct Pair {
    UDPNode master{LOOPBACK_BROADCAST, BENCH_SERVER_PORT, BENCH_CLIENT_PORT};
    UDPNode slave{LOOPBACK_BROADCAST, BENCH_SERVER_PORT, BENCH_CLIENT_PORT};
    bool ok = false;

    Pair() { ok = slave.init(MODE_CLIENT) && master.init(MODE_SERVER); }

    // One liveness round, so that the slave trusts the master.
    bool greet()
    {
        std::string message;
        const std::uint64_t before = master.status().messagesReceived;
        master.runOnce(message);
        QElapsedTimer timer;
        timer.start();
        while (master.status().messagesReceived == before) {
            if (timer.elapsed() > 5000)
                return false;
            QCoreApplication::processEvents();
        }
        return true;
    }
};

void BM_SlaveReactionToSaveCommand(benchmark::State& state)
{
    QuietConsole quiet;
    Pair pair;
    if (!pair.ok || !pair.greet()) {
        state.SkipWithError("ports 18888/19999 not available");
        return;
    }
    int saves = 0;
    QObject::connect(&pair.slave, &UDPNode::saveCommandReceived, [&] { ++saves; });
    QElapsedTimer sinceGreeting;
    sinceGreeting.start();

    for (auto _ : state) {
        if (sinceGreeting.elapsed() > 2000) {
            pair.greet();  // keep the master trusted; not part of the reaction
            sinceGreeting.restart();
        }
        quiet.clear();
        const int target = saves + 1;
        const auto start = std::chrono::steady_clock::now();
        pair.master.sendSaveButton();
        while (saves < target)
            QCoreApplication::processEvents();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_SlaveReactionToSaveCommand)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Time the window's thread spends in one status poll. arg 0: slave with
// nothing queued; arg 1: master (broadcast, then the replies queued since
// the last poll are handled).
void BM_StatusPoll(benchmark::State& state)
{
    QuietConsole quiet;
    Pair pair;
    if (!pair.ok) {
        state.SkipWithError("ports 18888/19999 not available");
        return;
    }
    UDPNode& node = state.range(0) == 1 ? pair.master : pair.slave;
    std::string message;
    for (auto _ : state) {
        node.runOnce(message);
        state.PauseTiming();
        // The other side answers as it would between two polls.
        QCoreApplication::processEvents();
        quiet.clear();
        state.ResumeTiming();
    }
    state.SetLabel(state.range(0) == 1 ? "master" : "slave");
}
BENCHMARK(BM_StatusPoll)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
