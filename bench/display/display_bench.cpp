// GUI-thread cost of the live display's refresh tick on the detection page:
// a new frame handed to the plot manager, "RD图" redrawn from it with 200
// detection markers and a track overlay, the tables and the plan view fed,
// and the paint events that queues, under the platform QT_QPA_PLATFORM
// names (offscreen unless set). The window is sized 800 x 600 or
// 1920 x 1080. Each result carries its ratio to the tick's budget
// (ratio_to_goal: 2 ms at 800 x 600, 4 ms at 1920 x 1080; below 1 meets it).
// Run, for example:
//   varnex_display_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "mainwindow.h"
#include "plot_manager.h"
#include "radar_units.h"
#include "runtime.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTest>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>

namespace {

MainWindow* window = nullptr;

// The window talks a lot on standard output while it starts.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        std::cout.flush();
        saved = dup(STDOUT_FILENO);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        close(devNull);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        std::cout.flush();
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved = -1;
};

constexpr int kDetections = 200;
constexpr int kTracks = 20;
constexpr int kTrail = 20;

// A busy scene: a noise floor, 200 detections over the map (with angles, so
// the plan view draws them too) and 20 confirmed tracks with full trails.
// What the tick costs does not depend on the chain having made it.
RadarFramePtr busyFrame(std::uint64_t serial, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> floor(-90.0, 5.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto frame = std::make_shared<RadarFrame>();
    frame->serial = serial;
    frame->carrierHz = radar::kDefaultCarrierHz;
    constexpr int kCells = radar::kRangeBins * radar::kDopplerRows;
    frame->views.rawEcho.resize(kCells);
    frame->views.compressedEcho.resize(kCells);
    frame->views.rdMapDb.resize(kCells);
    for (int k = 0; k < kCells; ++k) {
        frame->views.rawEcho[static_cast<std::size_t>(k)] = unit(rng);
        frame->views.compressedEcho[static_cast<std::size_t>(k)] = unit(rng);
        frame->views.rdMapDb[static_cast<std::size_t>(k)] = floor(rng);
    }
    for (int k = 0; k < kDetections; ++k) {
        Detection d;
        d.rangeBin = static_cast<int>(unit(rng) * radar::kRangeBins);
        d.dopplerRow = static_cast<int>(unit(rng) * radar::kDopplerRows);
        d.rangeBinRefined = d.rangeBin + unit(rng) - 0.5;
        d.dopplerRowRefined = d.dopplerRow + unit(rng) - 0.5;
        d.range_m = radar::rangeBinToMetres(d.rangeBinRefined);
        d.velocity_mps = radar::dopplerRowToVelocity(d.dopplerRowRefined, frame->carrierHz);
        d.power_db = -30.0;
        d.snr_db = 20.0;
        d.hasAzimuth = true;
        d.azimuth_deg = unit(rng) * 120.0 - 60.0;
        frame->views.rdMapDb[static_cast<std::size_t>(RangeDopplerViews::index(d.rangeBin, d.dopplerRow))] =
            d.power_db;
        frame->detections.push_back(d);
    }
    for (int k = 0; k < kTracks; ++k) {
        Track t;
        t.id = static_cast<std::uint64_t>(k + 1);
        t.status = TrackStatus::Confirmed;
        t.range_m = 50.0 + 25.0 * k;
        t.velocity_mps = 10.0;
        t.hasAzimuth = true;
        t.azimuth_deg = -60.0 + 6.0 * k;
        t.age = t.hits = kTrail;
        for (int p = 0; p < kTrail; ++p)
            t.history.push_back({t.range_m + 2.0 * (kTrail - 1 - p), t.velocity_mps, true, t.azimuth_deg});
        frame->tracks.push_back(t);
    }
    return frame;
}

// Args: window width and height; the tick's budget in microseconds.
void BM_RefreshTick(benchmark::State& state)
{
    const QSize before = window->size();
    window->resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    window->widgets()->tabWidget_main->setCurrentWidget(window->widgets()->tab_detect);
    window->widgets()->tabWidget_detect->setCurrentWidget(window->widgets()->tab_11);
    QCoreApplication::processEvents();
    PlotManager& plots = *window->plots();
    // Two frames in turn: each tick finds a frame it has not drawn, as a
    // tick after a new block does.
    const RadarFramePtr frames[2] = {busyFrame(1, 1), busyFrame(2, 2)};
    std::size_t next = 0;
    double totalMs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        plots.setFrame(frames[next++ % 2]);
        plots.updatePlots();
        QCoreApplication::processEvents();  // the paint events the replot queued
        totalMs += clock.nsecsElapsed() / 1e6;
    }
    const double goalMs = state.range(2) / 1000.0;
    state.counters["ms_per_tick"] = totalMs / static_cast<double>(state.iterations());
    state.counters["ratio_to_goal"] = totalMs / static_cast<double>(state.iterations()) / goalMs;
    window->resize(before);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_RefreshTick)
    ->ArgNames({"width", "height", "goal_us"})
    ->Args({800, 600, 2000})
    ->Args({1920, 1080, 4000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    {
        QuietStdout quiet;
        // Without the console mirrors, which would take the results' descriptor.
        window = new MainWindow(nullptr, WindowOptions{false, {}});
        window->show();
        (void)QTest::qWaitForWindowExposed(window);
        QCoreApplication::processEvents();
    }
    // The bench hands the display its frames itself; the runtime's would
    // replace them, and pile up while the benchmark runs without an event loop.
    QObject::disconnect(window->runtimeController(), nullptr, window, nullptr);
    QCoreApplication::processEvents();
    ::benchmark::RunSpecifiedBenchmarks();
    window->close();
    delete window;
    ::benchmark::Shutdown();
    return 0;
}
