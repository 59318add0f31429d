// GUI-thread cost of one mouse move over each plot with a cursor readout:
// the move event through the readout's lookup and label, then the paint
// events it queues (the label, not the plot). The goal is at most 1 ms a
// move. Run, for example:
//   varnex_readout_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "plot_manager.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QtCharts/QChartView>
#include <qcustomplot.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Field order matters: root is built before tabs, which takes it as parent. manager, declared
// last, is destroyed first, before root deletes the widgets it was given.
struct Display {
    QWidget root;
    QTabWidget* tabs = new QTabWidget(&root);
    DisplayPages pages;
    std::unique_ptr<PlotManager> manager;

    Display()
    {
        // addTab reparents each page to tabs, so root owns the whole widget tree.
        QWidget* pageOf[3] = {new QWidget(), new QWidget(), new QWidget()};
        for (int k = 0; k < 3; ++k)
            tabs->addTab(pageOf[k], QString::number(k));
        pages.mainTabs = tabs;
        pages.txWave = new QWidget(pageOf[0]);
        pages.txSpectrum = new QWidget(pageOf[0]);
        pages.txBeam = new QtCharts::QChartView(pageOf[0]);
        pages.rxWave = new QWidget(pageOf[1]);
        pages.rxSpectrum = new QWidget(pageOf[1]);
        pages.rxBeam = new QtCharts::QChartView(pageOf[1]);
        pages.rdMap = new QWidget(pageOf[2]);
        pages.rawEcho = new QWidget(pageOf[2]);
        pages.compressedEcho = new QWidget(pageOf[2]);
        pages.testPattern = new QWidget(pageOf[2]);
        pages.targets = new QTableWidget(pageOf[2]);
        // Only the plain plot hosts get a fixed size before initializePlots; the chart views and
        // the table keep their defaults.
        for (QWidget* w : {pages.txWave, pages.txSpectrum, pages.rxWave, pages.rxSpectrum, pages.rdMap, pages.rawEcho,
                           pages.compressedEcho})
            w->resize(900, 600);
        tabs->resize(1000, 700);
        root.resize(1000, 700);
        manager = std::make_unique<PlotManager>(pages);
        manager->initializePlots();
        // Shown and exposed before any benchmark runs, so the plots have real geometry for
        // moveOver to read.
        root.show();
        (void)QTest::qWaitForWindowExposed(&root);

        auto frame = std::make_shared<RadarFrame>();
        frame->carrierHz = 2600e6;
        frame->excerpt.assign(4096, {0.5f, 0.0f});
        for (std::vector<double>* m : {&frame->views.rdMapDb, &frame->views.rawEcho, &frame->views.compressedEcho})
            m->assign(128 * 256, -60.0);
        // Twenty detections along a diagonal, from range bin 5 and row 10 up to bin 119 and row
        // 238 at k = 19, with snr_db 0 to 19.
        for (int k = 0; k < 20; ++k) {
            Detection d;
            d.rangeBinRefined = 5 + 6 * k;
            d.dopplerRowRefined = 10 + 12 * k;
            d.snr_db = k;
            frame->detections.push_back(d);
        }
        manager->setFrame(frame);
    }

    void show(int page)
    {
        tabs->setCurrentIndex(page);
        manager->updatePlots();
        // Runs the layout and paint work queued by the switch and update, so it is not charged to
        // the first timed move.
        QCoreApplication::processEvents();
    }
};

// Created in main after QApplication exists, since widgets need one.
Display* display = nullptr;

// Moves across the plot's axes, a different pixel (and mostly a different
// cell, so a different text) each time.
void moveOver(benchmark::State& state, int page, QCustomPlot* plot)
{
    display->show(page);
    // One replot before the loop brings the axis rect up to date before its geometry is read.
    plot->replot();
    const QRect axes = plot->axisRect()->rect();
    int step = 0;
    for (auto _ : state) {
        // Steps of 7 and 13 pixels wrap within the axes: with a width of 800, step 120 gives an x
        // offset of 840 % 800 = 40.
        const QPoint pixel(axes.left() + (step * 7) % axes.width(), axes.top() + (step * 13) % axes.height());
        QMouseEvent move(QEvent::MouseMove, QPointF(pixel), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent runs the plot's handler synchronously, and processEvents then runs the paints
        // it queued, so both fall inside the timed iteration.
        QCoreApplication::sendEvent(plot, &move);
        QCoreApplication::processEvents();
        ++step;
    }
}

// Page 2 holds the rd widgets and page 1 the rx widgets, as Display placed them.
void BM_HoverRdMap(benchmark::State& state) { moveOver(state, 2, display->manager->rdView(0).plot); }
void BM_HoverEcho(benchmark::State& state) { moveOver(state, 2, display->manager->rdView(1).plot); }
void BM_HoverWaveform(benchmark::State& state) { moveOver(state, 1, display->manager->rxPlot()); }
void BM_HoverSpectrum(benchmark::State& state) { moveOver(state, 1, display->manager->rxSpec().plot); }

BENCHMARK(BM_HoverRdMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverEcho)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverWaveform)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverSpectrum)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Overwrite flag 0 keeps a platform the caller already chose. It must be set before
    // QApplication is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication comes first and removes the Qt options it recognizes from argc and argv before
    // the benchmark library parses them.
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    display = new Display();
    ::benchmark::RunSpecifiedBenchmarks();
    delete display;
    ::benchmark::Shutdown();
    return 0;
}
