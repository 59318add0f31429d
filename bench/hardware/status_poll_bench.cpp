// Cost of the window's once-a-second status poll on the GUI thread: PCIe
// presence check, three register reads, three lamps, the temperature text
// and the disk gauge, with the simulated board running and without a board.
// It must stay far below the 20 ms plot refresh tick (goal: under 1 ms).
#include "board_status.h"
#include "disk_gauge.h"
#include "diskUsage.h"
#include "hardware_interface.h"
#include "reg_rw.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// xdma-sim in its own directory for the whole run.
class Simulator {
public:
    Simulator()
    {
        char tmpl[] = "/tmp/zelt-poll-bench.XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        dir_ = tmpl;
        const std::string nodes = dir_ + "/board";
        const char* argv[] = {XDMA_SIM_PATH, "--exit-with-parent", "--dir", nodes.c_str(), "--rate", "100", nullptr};
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        const int rc = posix_spawn(&pid_, XDMA_SIM_PATH, &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            close(fds[0]);
            return;
        }
        std::string seen;
        char buf[256];
        pollfd p{fds[0], POLLIN, 0};
        while (seen.find("ready") == std::string::npos && poll(&p, 1, 10000) > 0) {
            const ssize_t r = read(fds[0], buf, sizeof buf);
            if (r <= 0)
                break;
            seen.append(buf, static_cast<size_t>(r));
        }
        close(fds[0]);
        ready_ = seen.find("ready") != std::string::npos;
        nodes_ = nodes;
    }
    ~Simulator()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty())
            rmdir(dir_.c_str());
    }
    bool ready() const { return ready_; }
    const std::string& nodes() const { return nodes_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
    std::string dir_;
    std::string nodes_;
};

// The poll's widgets on a shown window; each poll is followed by the
// event processing that paints what it changed.
struct Window {
    QWidget root;
    QLabel* pcie = new QLabel(&root);
    QLabel* auroraA = new QLabel(&root);
    QLabel* auroraB = new QLabel(&root);
    QLabel* temperature = new QLabel(&root);
    QLabel* tx = new QLabel(&root);
    QLabel* rx = new QLabel(&root);
    QProgressBar* disk = new QProgressBar(&root);
    HardwareInterface hardware{BoardLamps{pcie, auroraA, auroraB, temperature, tx, rx}};

    Window()
    {
        auto* layout = new QHBoxLayout(&root);
        for (QWidget* w : std::initializer_list<QWidget*>{pcie, auroraA, auroraB, temperature, tx, rx, disk})
            layout->addWidget(w);
        root.show();
        QApplication::processEvents();
    }

    // What the window's poll does before the UDP poll.
    void poll()
    {
        hardware.getDeviceStatus();
        DiskUsage usage("/");
        applyDiskGauge(disk, usage);
        QApplication::processEvents();
    }
};

Simulator* simulator = nullptr;
std::string emptyDir;

bool pointAt(benchmark::State& state, bool withBoard)
{
    cleanup_mmap();
    if (withBoard) {
        if (!simulator || !simulator->ready()) {
            state.SkipWithError("xdma-sim did not start");
            return false;
        }
        setenv("ZELT_XDMA_DIR", simulator->nodes().c_str(), 1);
    } else {
        setenv("ZELT_XDMA_DIR", emptyDir.c_str(), 1);
    }
    return true;
}

void BM_StatusPoll(benchmark::State& state)
{
    const bool withBoard = state.range(0) != 0;
    if (!pointAt(state, withBoard))
        return;
    Window window;
    window.poll();
    for (auto _ : state)
        window.poll();
    state.SetLabel(window.temperature->text().toStdString());
}
BENCHMARK(BM_StatusPoll)->ArgName("board")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The parts of one poll, to see where its time goes.
void BM_BoardRead(benchmark::State& state)
{
    if (!pointAt(state, state.range(0) != 0))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(readBoardStatus());
}
BENCHMARK(BM_BoardRead)->ArgName("board")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_LampsAndTemperature(benchmark::State& state)
{
    Window window;
    BoardStatus status;
    status.linkUp = status.auroraA = status.auroraB = true;
    status.temperatureC = 45.0;
    const bool changing = state.range(0) != 0;
    for (auto _ : state) {
        if (changing) {
            status.linkUp = status.auroraA = status.auroraB = !status.linkUp;
            status.temperatureC = status.linkUp ? std::optional<double>(45.0) : std::nullopt;
        }
        window.hardware.showStatus(status);
        QApplication::processEvents();
    }
}
// Arg 0: the same state every poll (the usual second); 1: every lamp and the
// temperature change at each poll.
BENCHMARK(BM_LampsAndTemperature)->ArgName("changing")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DiskGauge(benchmark::State& state)
{
    Window window;
    for (auto _ : state) {
        DiskUsage usage("/");
        applyDiskGauge(window.disk, usage);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_DiskGauge)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    char tmpl[] = "/tmp/zelt-poll-empty.XXXXXX";
    if (mkdtemp(tmpl))
        emptyDir = tmpl;
    Simulator sim;
    simulator = &sim;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    cleanup_mmap();
    if (!emptyDir.empty())
        rmdir(emptyDir.c_str());
    return 0;
}
