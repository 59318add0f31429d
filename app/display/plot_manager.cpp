#include "plot_manager.h"

#include "first_show.h"
#include "images.h"
#include "polarPlots.h"
#include "spectrogram_view.h"
#include "stft.h"
#include "waveform.h"
#include "zelt_constants.h"

#include <QTabWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kSampleRate = waveform::kSampleRate;
constexpr int kWaveformPoints = NUM_DATA_POINTS;
constexpr int kTestPatternSize = 2048;
constexpr double kRdDisplaySpanDb = 120.0;
constexpr int kBeamStepDegrees = 10;

enum Page { kTxPage = 0, kRxPage = 1, kDetectPage = 2 };

// Rows are overwritten in place when the shape is unchanged, so the steady
// refresh does not reallocate the 253 rows of a spectrum on every tick.
void loadSpectrum(SpectrogramView& view, const std::vector<std::complex<float> >& samples)
{
    std::vector<std::vector<double> > spectrum;
    std::vector<double> freqs;
    std::vector<double> times;
    computeSTFT(samples, spectrum, freqs, times, kSampleRate);

    view.cells.resize(static_cast<int>(spectrum.size()));
    for (std::size_t i = 0; i < spectrum.size(); ++i) {
        QVector<double>& row = view.cells[static_cast<int>(i)];
        row.resize(static_cast<int>(spectrum[i].size()));
        std::copy(spectrum[i].begin(), spectrum[i].end(), row.begin());
    }
    view.valueAxis = QVector<double>(freqs.begin(), freqs.end());
    view.keyAxis = QVector<double>(times.begin(), times.end());
}

QVector<double> cardioid()
{
    QVector<double> gains;
    for (int angle = 0; angle <= 360; angle += kBeamStepDegrees)
        gains.append(1.0 + std::cos(angle * M_PI / 180.0));
    return gains;
}
}  // namespace

PlotManager::PlotManager(const DisplayPages& pages) : pages(pages) {}

void PlotManager::initializePlots(const DisplayFrame& initial)
{
    frame_ = initial;
    initializeTxPlot();
    initializeRxPlot();
    initializeRDPlot();
}

QCustomPlot* PlotManager::createPlot(QWidget* page)
{
    auto* plot = new QCustomPlot(page);
    auto* layout = new QVBoxLayout();
    layout->addWidget(plot);
    page->setLayout(layout);
    return plot;
}

QCustomPlot* PlotManager::createWaveformPlot(QWidget* page)
{
    QCustomPlot* plot = createPlot(page);
    plot->addGraph();
    plot->xAxis->setLabel("Time");
    plot->yAxis->setLabel("Amplitude");
    plot->xAxis->setRange(0, kWaveformPoints);
    plot->yAxis->setRange(-1, 1);
    return plot;
}

void PlotManager::initializeTxPlot()
{
    txPlot_ = createWaveformPlot(pages.txWave);
    txSpec_.plot = createPlot(pages.txSpectrum);
    loadSpectrum(txSpec_, frame_.txRef);
    setupSpectrogram(txSpec_.plot, txSpec_.cells, txSpec_.valueAxis, txSpec_.keyAxis, &txSpec_.colorMap,
                     &txSpec_.colorScale);
    setupPolarBeamChart(pages.txBeam, cardioid(), kBeamStepDegrees);
}

void PlotManager::initializeRxPlot()
{
    rxPlot_ = createWaveformPlot(pages.rxWave);
    rxSpec_.plot = createPlot(pages.rxSpectrum);
    rxTimeAxis_.resize(kWaveformPoints);
    for (int i = 0; i < kWaveformPoints; ++i)
        rxTimeAxis_[i] = i + 1;

    loadSpectrum(rxSpec_, frame_.rxSignal);
    setupSpectrogram(rxSpec_.plot, rxSpec_.cells, rxSpec_.valueAxis, rxSpec_.keyAxis, &rxSpec_.colorMap,
                     &rxSpec_.colorScale);
    setupPolarBeamChart(pages.rxBeam, cardioid(), kBeamStepDegrees);
}

void PlotManager::initializeRDPlot()
{
    QWidget* const containers[] = {pages.rdMap, pages.rawEcho, pages.compressedEcho, pages.testPattern};
    for (int k = 0; k < 4; ++k) {
        SpectrogramView& view = rdViews_[k];
        view.plot = createPlot(containers[k]);
        loadSpectrum(view, frame_.rxSignal);
        setupSpectrogram(view.plot, view.cells, view.valueAxis, view.keyAxis, &view.colorMap, &view.colorScale);
    }
    // The pattern (4 million cells) is made when its page is first shown:
    // most sessions never look at it, and it would cost start-up time and
    // tens of megabytes.
    onFirstShow(pages.testPattern, [this] { buildTestPattern(); });
}

void PlotManager::buildTestPattern()
{
    if (testPatternBuilt)
        return;
    createLargeColorMap(rdViews_[3].plot, kTestPatternSize, kTestPatternSize);
    // The pattern replaced the view's own map, which the plot has deleted.
    rdViews_[3].colorMap = nullptr;
    testPatternBuilt = true;
}

void PlotManager::updatePlots()
{
    const DisplayFrame& f = frame_;
    switch (pages.mainTabs->currentIndex()) {
    case kTxPage:
        if (!txDrawn || drawnTxRef != f.txRef)
            updateTxPlot();
        break;
    case kRxPage:
        if (!rxDrawn || drawnRealSignal != f.realSignal || drawnRxSignal != f.rxSignal)
            updateRxPlot();
        break;
    case kDetectPage:
        if (!rdDrawn || drawnRd.rdMap != f.rd.rdMap || drawnRd.rawEcho != f.rd.rawEcho ||
            drawnRd.compressedEcho != f.rd.compressedEcho || drawnRd.pulseAxis != f.rd.pulseAxis ||
            drawnRd.rangeAxis != f.rd.rangeAxis)
            updateRDPlot(f.rd);
        break;
    default:
        break;
    }
}

void PlotManager::updateTxPlot()
{
    static QVector<double> timeData;
    static QVector<double> signalData;
    if (signalData.size() != kWaveformPoints) {
        timeData.resize(kWaveformPoints);
        signalData.resize(kWaveformPoints);
        for (int i = 0; i < kWaveformPoints; ++i)
            timeData[i] = i;
    }
    const std::vector<std::complex<float> >& ref = frame_.txRef;
    // A reference shorter than the view is drawn silent past its end.
    const int n = static_cast<int>(std::min<std::size_t>(ref.size(), kWaveformPoints));
    for (int j = 0; j < n; ++j)
        signalData[j] = ref[static_cast<std::size_t>(j)].real();
    std::fill(signalData.begin() + n, signalData.end(), 0.0);

    QCPGraph* graph = txPlot_->graph(0);
    graph->setData(timeData, signalData);
    graph->rescaleValueAxis(false, true);
    replotWhenVisible(txPlot_);

    loadSpectrum(txSpec_, ref);
    plotSpectrogram(txSpec_.plot, txSpec_.cells, txSpec_.valueAxis, txSpec_.keyAxis, txSpec_.colorMap,
                    txSpec_.colorScale, true);
    drawnTxRef = ref;
    txDrawn = true;
}

void PlotManager::updateRxPlot()
{
    const QVector<float>& real = frame_.realSignal;
    QVector<double> values(real.size());
    std::copy(real.begin(), real.end(), values.begin());

    QCPGraph* graph = rxPlot_->graph(0);
    // A short excerpt is drawn over the first points of the axis only.
    graph->setData(rxTimeAxis_.mid(0, values.size()), values);
    graph->rescaleValueAxis(false, false);
    replotWhenVisible(rxPlot_);

    loadSpectrum(rxSpec_, frame_.rxSignal);
    plotSpectrogram(rxSpec_.plot, rxSpec_.cells, rxSpec_.valueAxis, rxSpec_.keyAxis, rxSpec_.colorMap,
                    rxSpec_.colorScale, true);
    drawnRxSignal = frame_.rxSignal;
    drawnRealSignal = real;
    rxDrawn = true;
}

void PlotManager::updateRDPlot(const RDResult& result)
{
    SpectrogramView* views = rdViews_;
    plotSpectrogram(views[1].plot, result.rawEcho, result.pulseAxis, result.rangeAxis, views[1].colorMap,
                    views[1].colorScale, true);
    plotSpectrogram(views[2].plot, result.compressedEcho, result.pulseAxis, result.rangeAxis, views[2].colorMap,
                    views[2].colorScale, true);

    SpectrogramView& rd = views[0];
    plotSpectrogram(rd.plot, result.rdMap, result.pulseAxis, result.rangeAxis, rd.colorMap, rd.colorScale, false);
    rd.colorMap->rescaleDataRange(false);
    // A fixed 120 dB window below the strongest cell seen keeps the noise
    // floor from washing out the targets.
    const double upper = rd.colorMap->dataRange().upper;
    rd.colorScale->setDataRange(QCPRange(upper - kRdDisplaySpanDb, upper));
    rd.plot->rescaleAxes(false);
    replotWhenVisible(rd.plot);
    drawnRd = result;
    rdDrawn = true;
}

void PlotManager::setupSpectrogram(QCustomPlot* plot, const QVector<QVector<double> >& m,
                                   const QVector<double>& valueAxis, const QVector<double>& keyAxis,
                                   QCPColorMap** mapOut, QCPColorScale** scaleOut)
{
    ::setupSpectrogram(plot, m, valueAxis, keyAxis, mapOut, scaleOut);
}

void PlotManager::plotSpectrogram(QCustomPlot* plot, const QVector<QVector<double> >& m,
                                  const QVector<double>& valueAxis, const QVector<double>& keyAxis, QCPColorMap* map,
                                  QCPColorScale* scale, bool autoScale)
{
    ::plotSpectrogram(plot, m, valueAxis, keyAxis, map, scale, autoScale);
}

void PlotManager::setupPolarBeamChart(QtCharts::QChartView* view, const QVector<double>& gains, int step)
{
    ::setupPolarBeamChart(view, gains, step, QStringLiteral("水平方位波束图"));
}
