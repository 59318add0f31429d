#pragma once
// The live views of the main window. The manager builds the plots inside the
// page containers it is given, once; it is then handed a display frame on
// each update and, on each plot-timer tick, refreshes the page of the main
// tab widget that is shown; hidden pages cost nothing.
//
// It knows nothing of the window: what it draws comes in by value. GUI
// thread only.

#include "display_frame.h"
#include "display_pages.h"
#include "rd_result.h"
#include "spectrogram_view.h"

#include <QVector>

#include <complex>
#include <vector>

class QCPColorMap;
class QCPColorScale;
class QCustomPlot;
class QWidget;

class PlotManager {
public:
    explicit PlotManager(const DisplayPages& pages);

    // Transmit, receive, then detection page, drawn from `initial`.
    void initializePlots(const DisplayFrame& initial = DisplayFrame());
    void initializeTxPlot();
    void initializeRxPlot();
    void initializeRDPlot();

    // What the next refresh draws.
    void setFrame(const DisplayFrame& frame) { frame_ = frame; }
    const DisplayFrame& frame() const { return frame_; }

    // Page 0 transmit, 1 receive, 2 detection; any other page does nothing.
    // The visible page is redrawn only when its data differs from what its
    // views last drew: received data changes every 200 ms, the plot timer
    // ticks every 20 ms, and redrawing the same data draws the same picture.
    void updatePlots();
    void updateTxPlot();
    void updateRxPlot();
    void updateRDPlot(const RDResult& result);

    void setupSpectrogram(QCustomPlot* plot, const QVector<QVector<double> >& m, const QVector<double>& valueAxis,
                          const QVector<double>& keyAxis, QCPColorMap** mapOut, QCPColorScale** scaleOut);
    void plotSpectrogram(QCustomPlot* plot, const QVector<QVector<double> >& m, const QVector<double>& valueAxis,
                         const QVector<double>& keyAxis, QCPColorMap* map, QCPColorScale* scale, bool autoScale);
    // Titles the chart "水平方位波束图".
    void setupPolarBeamChart(QtCharts::QChartView* view, const QVector<double>& gains, int step);

    // Replaces the plottables of plot by a nx x ny jet test pattern
    // sin(10x) cos(10y) exp(-(x^2 + y^2)) over [-1, 1] x [-1, 1]. A colour
    // scale already at the right of the plot stays; a new one is refused by
    // the layout but stays linked to the new map.
    static void createLargeColorMap(QCustomPlot* plot, int nx, int ny);

    // Draws the test pattern into the step3 view; happens by itself when
    // that view is first shown. Once only.
    void buildTestPattern();
    bool hasTestPattern() const { return testPatternBuilt; }

    // The views, for inspection.
    QCustomPlot* txPlot() const { return txPlot_; }
    QCustomPlot* rxPlot() const { return rxPlot_; }
    const SpectrogramView& txSpec() const { return txSpec_; }
    const SpectrogramView& rxSpec() const { return rxSpec_; }
    // 0 range-Doppler map, 1 raw echo, 2 compressed echo, 3 test pattern.
    const SpectrogramView& rdView(int k) const { return rdViews_[k]; }
    const QVector<double>& rxTimeAxis() const { return rxTimeAxis_; }

private:
    QCustomPlot* createPlot(QWidget* page);
    QCustomPlot* createWaveformPlot(QWidget* page);

    DisplayPages pages;
    DisplayFrame frame_;

    QCustomPlot* txPlot_ = nullptr;
    SpectrogramView txSpec_;
    QCustomPlot* rxPlot_ = nullptr;
    SpectrogramView rxSpec_;
    QVector<double> rxTimeAxis_;
    SpectrogramView rdViews_[4];
    bool testPatternBuilt = false;

    // Inputs of the last drawing of each page. The Qt containers are
    // implicitly shared with the frame's, so comparing them costs a pointer
    // check until a new frame arrives.
    std::vector<std::complex<float> > drawnTxRef;
    bool txDrawn = false;
    std::vector<std::complex<float> > drawnRxSignal;
    QVector<float> drawnRealSignal;
    bool rxDrawn = false;
    RDResult drawnRd;
    bool rdDrawn = false;
};
