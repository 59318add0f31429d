#include "plot_manager.h"

#include "first_show.h"
#include "images.h"
#include "polarPlots.h"
#include "range_doppler.h"
#include "spectrogram_view.h"
#include "stft.h"
#include "waveform.h"
#include "zelt_constants.h"

#include "transmit_steering.h"

#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kSampleRate = waveform::kSampleRate;
constexpr int kWaveformPoints = NUM_DATA_POINTS;
constexpr int kTestPatternSize = 2048;
constexpr double kRdDisplaySpanDb = 120.0;
// The beam charts show 40 dB below the peak: deeper nulls of an eight-element
// array are below the noise of one snapshot anyway.
constexpr double kBeamFloorDb = -40.0;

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

RadarFramePtr emptyFrame()
{
    static const RadarFramePtr empty = [] {
        auto frame = std::make_shared<RadarFrame>();
        frame->excerpt.resize(kWaveformPoints);
        return frame;
    }();
    return empty;
}
}  // namespace

PlotManager::PlotManager(const DisplayPages& pages)
    : pages(pages),
      frame_(emptyFrame()),
      txRef_(std::make_shared<const std::vector<std::complex<float> > >(kWaveformPoints))
{
    if (pages.targets) {
        table_ = std::make_unique<DetectionTable>(pages.targets);
        selectionContext_ = std::make_unique<QObject>();
        QObject::connect(pages.targets, &QTableWidget::itemSelectionChanged, selectionContext_.get(),
                         [this] { updateRxBeam(); });
    }
    if (pages.tracks)
        trackTable_ = std::make_unique<TrackTable>(pages.tracks);
}

void PlotManager::setFrame(RadarFramePtr frame)
{
    frame_ = frame ? std::move(frame) : emptyFrame();
}

void PlotManager::setTxReference(const std::vector<std::complex<float> >& reference)
{
    if (reference != *txRef_)
        txRef_ = std::make_shared<const std::vector<std::complex<float> > >(reference);
}

void PlotManager::initializePlots()
{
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
    loadSpectrum(txSpec_, *txRef_);
    setupSpectrogram(txSpec_.plot, txSpec_.cells, txSpec_.valueAxis, txSpec_.keyAxis, &txSpec_.colorMap,
                     &txSpec_.colorScale);
    setupAzimuthBeamChart(pages.txBeam, QStringLiteral("水平方位波束图"), kBeamFloorDb);
    drawTransmitPattern();
}

void PlotManager::initializeRxPlot()
{
    rxPlot_ = createWaveformPlot(pages.rxWave);
    rxSpec_.plot = createPlot(pages.rxSpectrum);
    rxTimeAxis_.resize(kWaveformPoints);
    for (int i = 0; i < kWaveformPoints; ++i)
        rxTimeAxis_[i] = i + 1;

    loadSpectrum(rxSpec_, frame_->excerpt);
    setupSpectrogram(rxSpec_.plot, rxSpec_.cells, rxSpec_.valueAxis, rxSpec_.keyAxis, &rxSpec_.colorMap,
                     &rxSpec_.colorScale);
    setupAzimuthBeamChart(pages.rxBeam, QStringLiteral("水平方位波束图"), kBeamFloorDb);
    updateRxBeam();
}

void PlotManager::initializeRDPlot()
{
    QWidget* const containers[] = {pages.rdMap, pages.rawEcho, pages.compressedEcho, pages.testPattern};
    for (int k = 0; k < 4; ++k) {
        SpectrogramView& view = rdViews_[k];
        view.plot = createPlot(containers[k]);
        loadSpectrum(view, frame_->excerpt);
        setupSpectrogram(view.plot, view.cells, view.valueAxis, view.keyAxis, &view.colorMap, &view.colorScale);
    }
    markers_ = rdViews_[0].plot->addGraph();
    markers_->setName(QStringLiteral("detections"));
    markers_->setLineStyle(QCPGraph::lsNone);
    // A ring drawn once and stamped at each detection: a frame may carry
    // hundreds, and stroking an antialiased ellipse each was most of the
    // refresh tick.
    QPixmap ring(16, 16);
    ring.fill(Qt::transparent);
    {
        QPainter painter(&ring);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawEllipse(QRectF(2, 2, 12, 12));
    }
    markers_->setScatterStyle(QCPScatterStyle(ring));
    trackOverlay_ = std::make_unique<TrackOverlay>(rdViews_[0].plot);
    if (pages.situation)
        situation_ = std::make_unique<SituationView>(pages.situation);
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
    switch (pages.mainTabs->currentIndex()) {
    case kTxPage:
        if (drawnTxRef != txRef_)
            updateTxPlot();
        break;
    case kRxPage:
        if (drawnRx != frame_)
            updateRxPlot();
        break;
    case kDetectPage:
        if (drawnRd != frame_)
            updateRDPlot(*frame_);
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
    const std::vector<std::complex<float> >& ref = *txRef_;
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
    drawnTxRef = txRef_;
}

void PlotManager::updateRxPlot()
{
    const std::vector<std::complex<float> >& excerpt = frame_->excerpt;
    QVector<double> values(static_cast<int>(std::min<std::size_t>(excerpt.size(), kWaveformPoints)));
    for (int i = 0; i < values.size(); ++i)
        values[i] = excerpt[static_cast<std::size_t>(i)].real();

    QCPGraph* graph = rxPlot_->graph(0);
    // A short excerpt is drawn over the first points of the axis only.
    graph->setData(rxTimeAxis_.mid(0, values.size()), values);
    graph->rescaleValueAxis(false, false);
    replotWhenVisible(rxPlot_);

    loadSpectrum(rxSpec_, excerpt);
    plotSpectrogram(rxSpec_.plot, rxSpec_.cells, rxSpec_.valueAxis, rxSpec_.keyAxis, rxSpec_.colorMap,
                    rxSpec_.colorScale, true);
    updateRxBeam();
    drawnRx = frame_;
}

void PlotManager::updateRxBeam()
{
    if (!pages.rxBeam)
        return;
    const int row = table_ ? table_->selectedRow() : -1;
    if (rxBeam_.update(*frame_, DetectionTable::detectionOfRow(*frame_, row)))
        showAzimuthBeam(pages.rxBeam, rxBeam_.gridDeg(), rxBeam_.db());
}

void PlotManager::setAngleConfig(const AngleConfig& config)
{
    rxBeam_.setAngleConfig(config);
    if (config.spacing != spacing_) {
        spacing_ = config.spacing;
        drawTransmitPattern();
    }
}

void PlotManager::setTransmitSteering(double azimuthDeg)
{
    txSteerDeg_ = azimuthDeg;
    drawTransmitPattern();
}

void PlotManager::drawTransmitPattern()
{
    if (!pages.txBeam)
        return;
    // What the antennas radiate: the factors the transmitter applies, back
    // as array weights, over the whole array.
    const array_model::ArrayFactor factor(array_model::ArrayFactor::Config{spacing_, 1.0});
    std::vector<double> db;
    factor.process(arrayWeights(transmitChannelWeights(txSteerDeg_, spacing_)), db);
    showAzimuthBeam(pages.txBeam, factor.gridDeg(), db);
}

void PlotManager::updateRDPlot(const RadarFrame& frame)
{
    QVector<double> keys, values;
    keys.reserve(static_cast<int>(frame.detections.size()));
    values.reserve(keys.capacity());
    for (const Detection& d : frame.detections) {
        keys.append(d.rangeBinRefined);
        values.append(d.dopplerRowRefined);
    }
    markers_->setData(keys, values);
    trackOverlay_->show(frame);
    if (table_)
        table_->show(frame);
    if (trackTable_)
        trackTable_->show(frame);
    if (situation_)
        situation_->show(frame);
    updateRDPlot(rdResultFromViews(frame.views));
    drawnRd = frame_;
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
    rd.colorMap->rescaleAxes(false);
    replotWhenVisible(rd.plot);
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
