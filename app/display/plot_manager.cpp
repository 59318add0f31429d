/*
 * Draws the live views on the transmit, receive and detection pages from the newest frame and
 * transmit reference. setFrame and setTxReference only store shared pointers, and setFrame also
 * feeds the running range-Doppler average. updatePlots redraws only the current page, and only
 * when the pointer that page last drew (drawnTxRef, drawnRx, drawnRd) differs from what should be
 * shown, so resetting one of those pointers forces a redraw. setFrozen keeps the frame, reference
 * and average held at that moment. Hold modes, per-view colour scales and axis units are applied
 * on the way to each plot.
 */
#include "plot_manager.h"

#include "axis_ticker.h"
#include "display_controls.h"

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
// Side of the square test pattern: 2048 x 2048 gives the roughly 4 million cells built on first
// show.
constexpr int kTestPatternSize = 2048;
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

    // resize keeps existing rows, so with an unchanged shape each row's resize does nothing and
    // the copy reuses that row's storage.
    view.cells.resize(static_cast<int>(spectrum.size()));
    for (std::size_t i = 0; i < spectrum.size(); ++i) {
        QVector<double>& row = view.cells[static_cast<int>(i)];
        row.resize(static_cast<int>(spectrum[i].size()));
        std::copy(spectrum[i].begin(), spectrum[i].end(), row.begin());
    }
    // The two axes are rebuilt on every call; only the cell rows are reused.
    view.valueAxis = QVector<double>(freqs.begin(), freqs.end());
    view.keyAxis = QVector<double>(times.begin(), times.end());
}

std::vector<double> flatten(const QVector<QVector<double> >& m)
{
    std::vector<double> flat;
    // Reserves the row count times the first row's length; an empty matrix reserves nothing.
    flat.reserve(static_cast<std::size_t>(m.size()) * (m.isEmpty() ? 0 : m.first().size()));
    for (const QVector<double>& row : m)
        flat.insert(flat.end(), row.begin(), row.end());
    return flat;
}

// Writes flat back over the rows of m, which it was flattened from.
void unflatten(const std::vector<double>& flat, QVector<QVector<double> >& m)
{
    // flat must hold at least the sum of m's row lengths; rows fill in order, so a 2 x 3 matrix
    // takes flat[0..2] and then flat[3..5].
    std::size_t at = 0;
    for (QVector<double>& row : m) {
        std::copy_n(flat.begin() + static_cast<std::ptrdiff_t>(at), row.size(), row.begin());
        at += static_cast<std::size_t>(row.size());
    }
}

void holdSpectrum(ExtremeHold& hold, SpectrogramView& view)
{
    // With hold off the spectrum stays as computed; otherwise the cells are flattened, passed
    // through the hold and written back in place.
    if (hold.mode() != HoldMode::Off)
        unflatten(hold.apply(flatten(view.cells)), view.cells);
}

RadarFramePtr emptyFrame()
{
    // One shared frame, built on first use, whose excerpt holds kWaveformPoints zero samples, so
    // views drawn before any data get a full-length zero trace.
    static const RadarFramePtr empty = [] {
        auto frame = std::make_shared<RadarFrame>();
        frame->excerpt.resize(kWaveformPoints);
        return frame;
    }();
    return empty;
}
}  // namespace

// The tables, the controls row and the selection connection are made only for pages that exist;
// the plots themselves wait for initializePlots.
PlotManager::PlotManager(const DisplayPages& pages)
    : pages(pages),
      frame_(emptyFrame()),
      txRef_(std::make_shared<const std::vector<std::complex<float> > >(kWaveformPoints))
{
    if (pages.targets) {
        table_ = std::make_unique<DetectionTable>(pages.targets);
        // The connection's context object is owned here, so the connection ends when the manager
        // is destroyed and the lambda never runs on a destroyed this.
        selectionContext_ = std::make_unique<QObject>();
        QObject::connect(pages.targets, &QTableWidget::itemSelectionChanged, selectionContext_.get(),
                         [this] { updateRxBeam(); });
    }
    if (pages.tracks)
        trackTable_ = std::make_unique<TrackTable>(pages.tracks);
    if (pages.controls)
        controls_ = std::make_unique<DisplayControls>(pages.controls, this);
}

PlotManager::~PlotManager() = default;

void PlotManager::setFrame(RadarFramePtr frame)
{
    // A null frame falls back to the empty frame, so frame_ is never null.
    frame_ = frame ? std::move(frame) : emptyFrame();
    // Averaged as frames arrive rather than as they are drawn: a page that
    // is not shown draws nothing, yet its average must be of the last N.
    if (average_.length() > 1 && !frame_->views.rdMapDb.empty())
        averaged_ = std::make_shared<const std::vector<double> >(
            average_.push(frame_->views.rdMapDb, frame_->source, frame_->channel));
    else
        averaged_.reset();
}

void PlotManager::setTxReference(const std::vector<std::complex<float> >& reference)
{
    // A new shared copy is made only when the contents differ, so an identical reference leaves
    // drawnTxRef equal to txRef_ and the transmit page is not redrawn.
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
    // The plot and its layout join the page's widget tree, which owns them.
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
    readouts_.push_back(std::make_unique<CursorReadout>(txPlot_, waveformLookup(txPlot_)));
    readouts_.push_back(std::make_unique<CursorReadout>(txSpec_.plot, spectrumLookup(txSpec_.plot)));
    setupAzimuthBeamChart(pages.txBeam, QStringLiteral("水平方位波束图"), kBeamFloorDb);
    drawTransmitPattern();
}

void PlotManager::initializeRxPlot()
{
    rxPlot_ = createWaveformPlot(pages.rxWave);
    rxSpec_.plot = createPlot(pages.rxSpectrum);
    // Receive times run from 1 to kWaveformPoints, while the transmit trace starts at 0.
    rxTimeAxis_.resize(kWaveformPoints);
    for (int i = 0; i < kWaveformPoints; ++i)
        rxTimeAxis_[i] = i + 1;

    // Until a frame arrives, this is the empty frame's zero excerpt.
    loadSpectrum(rxSpec_, frame_->excerpt);
    setupSpectrogram(rxSpec_.plot, rxSpec_.cells, rxSpec_.valueAxis, rxSpec_.keyAxis, &rxSpec_.colorMap,
                     &rxSpec_.colorScale);
    readouts_.push_back(std::make_unique<CursorReadout>(rxPlot_, waveformLookup(rxPlot_)));
    readouts_.push_back(std::make_unique<CursorReadout>(rxSpec_.plot, spectrumLookup(rxSpec_.plot)));
    setupAzimuthBeamChart(pages.rxBeam, QStringLiteral("水平方位波束图"), kBeamFloorDb);
    updateRxBeam();
}

void PlotManager::initializeRDPlot()
{
    QWidget* const containers[] = {pages.rdMap, pages.rawEcho, pages.compressedEcho, pages.testPattern};
    for (int k = 0; k < 4; ++k) {
        SpectrogramView& view = rdViews_[k];
        view.plot = createPlot(containers[k]);
        // Each view starts from the receive excerpt's spectrum only so that it has a map and a
        // colour scale to set up; drawRd later replaces views 0 to 2 with real data.
        loadSpectrum(view, frame_->excerpt);
        setupSpectrogram(view.plot, view.cells, view.valueAxis, view.keyAxis, &view.colorMap, &view.colorScale);
    }
    // The detection markers are a graph without lines on the map view, view 0.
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
    applyAxisUnits();
    // RdMarkers reads drawnRd through the lambda, so it sees the frame last drawn rather than the
    // newest one handed over.
    rdMarkers_ = std::make_unique<RdMarkers>(rdViews_[0].plot, table_.get(), [this] { return drawnRd; });
    for (int k : {1, 2})
        readouts_.push_back(std::make_unique<CursorReadout>(rdViews_[k].plot, echoLookup(rdViews_[k].plot)));
    readouts_.push_back(std::make_unique<CursorReadout>(rdViews_[3].plot, colorMapLookup(rdViews_[3].plot)));
    if (pages.situation)
        situation_ = std::make_unique<SituationView>(pages.situation);
    // The pattern (4 million cells) is made when its page is first shown:
    // most sessions never look at it, and it would cost start-up time and
    // tens of megabytes.
    onFirstShow(pages.testPattern, [this] { buildTestPattern(); });
}

const CursorReadout* PlotManager::readoutOf(const QCustomPlot* plot) const
{
    // The map view's readout belongs to RdMarkers, not to readouts_.
    if (plot == rdViews_[0].plot && rdMarkers_)
        return &rdMarkers_->readout();
    for (const auto& readout : readouts_)
        if (readout->label()->parentWidget() == plot)
            return readout.get();
    return nullptr;
}

void PlotManager::buildTestPattern()
{
    // Builds at most once; later calls return at once.
    if (testPatternBuilt)
        return;
    createLargeColorMap(rdViews_[3].plot, kTestPatternSize, kTestPatternSize);
    // The pattern replaced the view's own map, which the plot has deleted.
    rdViews_[3].colorMap = nullptr;
    testPatternBuilt = true;
}

void PlotManager::updatePlots()
{
    // Only the current page redraws; the others keep their stale drawn pointer and catch up when
    // they are shown.
    switch (pages.mainTabs->currentIndex()) {
    case kTxPage:
        // A pointer comparison: the page redraws when a different shared reference object is due,
        // as after setTxReference with new contents, freezing, or redrawShown.
        if (drawnTxRef != (frozen_ ? frozenTxRef_ : txRef_))
            updateTxPlot();
        break;
    case kRxPage:
        if (drawnRx != shownFrame())
            updateRxPlot();
        break;
    case kDetectPage:
        if (drawnRd != shownFrame())
            updateRDPlot(*shownFrame());
        break;
    default:
        break;
    }
}

void PlotManager::updateTxPlot()
{
    // Static buffers, shared by every PlotManager and kept between calls; the time points are
    // filled once.
    static QVector<double> timeData;
    static QVector<double> signalData;
    if (signalData.size() != kWaveformPoints) {
        timeData.resize(kWaveformPoints);
        signalData.resize(kWaveformPoints);
        for (int i = 0; i < kWaveformPoints; ++i)
            timeData[i] = i;
    }
    const auto& shownRef = frozen_ ? frozenTxRef_ : txRef_;
    const std::vector<std::complex<float> >& ref = *shownRef;
    // A reference shorter than the view is drawn silent past its end.
    const int n = static_cast<int>(std::min<std::size_t>(ref.size(), kWaveformPoints));
    for (int j = 0; j < n; ++j)
        signalData[j] = ref[static_cast<std::size_t>(j)].real();
    std::fill(signalData.begin() + n, signalData.end(), 0.0);

    QCPGraph* graph = txPlot_->graph(0);
    if (txWaveHold_.mode() == HoldMode::Off) {
        graph->setData(timeData, signalData);
    } else {
        const std::vector<double>& held =
            txWaveHold_.apply(std::vector<double>(signalData.begin(), signalData.end()));
        graph->setData(timeData, QVector<double>(held.begin(), held.end()));
    }
    // rescaleValueAxis(false, true) fits the value axis to the data within the visible key range
    // only.
    graph->rescaleValueAxis(false, true);
    replotWhenVisible(txPlot_);

    loadSpectrum(txSpec_, ref);
    holdSpectrum(txSpecHold_, txSpec_);
    plotSpectrogram(txSpec_.plot, txSpec_.cells, txSpec_.valueAxis, txSpec_.keyAxis, txSpec_.colorMap,
                    txSpec_.colorScale, true);
    drawnTxRef = shownRef;
}

void PlotManager::updateRxPlot()
{
    const RadarFramePtr shown = shownFrame();
    const std::vector<std::complex<float> >& excerpt = shown->excerpt;
    std::vector<double> trace(std::min<std::size_t>(excerpt.size(), kWaveformPoints));
    for (std::size_t i = 0; i < trace.size(); ++i)
        trace[i] = excerpt[i].real();
    const std::vector<double>& drawn = rxWaveHold_.apply(trace);
    const QVector<double> values(drawn.begin(), drawn.end());

    QCPGraph* graph = rxPlot_->graph(0);
    // A short excerpt is drawn over the first points of the axis only.
    graph->setData(rxTimeAxis_.mid(0, values.size()), values);
    // Here (false, false) fits the value axis to all of the trace's data, shrinking as well as
    // growing.
    graph->rescaleValueAxis(false, false);
    replotWhenVisible(rxPlot_);

    loadSpectrum(rxSpec_, excerpt);
    holdSpectrum(rxSpecHold_, rxSpec_);
    plotSpectrogram(rxSpec_.plot, rxSpec_.cells, rxSpec_.valueAxis, rxSpec_.keyAxis, rxSpec_.colorMap,
                    rxSpec_.colorScale, true);
    updateRxBeam();
    drawnRx = shown;
}

void PlotManager::updateRxBeam()
{
    if (!pages.rxBeam)
        return;
    // Without a detection table the row is -1.
    const int row = table_ ? table_->selectedRow() : -1;
    // The chart is redrawn only when update reports a change.
    if (rxBeam_.update(*frame_, DetectionTable::detectionOfRow(*frame_, row)))
        showAzimuthBeam(pages.rxBeam, rxBeam_.gridDeg(), rxBeam_.db());
}

void PlotManager::setAngleConfig(const AngleConfig& config)
{
    rxBeam_.setAngleConfig(config);
    // The transmit pattern depends only on spacing and steering, so other angle settings leave it
    // as drawn.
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
    // The per-channel factors for the steering angle, turned into array weights, give the pattern
    // in dB on the array factor's own angle grid.
    factor.process(arrayWeights(transmitChannelWeights(txSteerDeg_, spacing_)), db);
    showAzimuthBeam(pages.txBeam, factor.gridDeg(), db);
}

void PlotManager::updateRDPlot(const RadarFrame& frame)
{
    // Recorded first: the table's selection may change while it is refilled,
    // and the ring on the map must then look at this frame.
    drawnRd = &frame == shownFrame().get() ? shownFrame() : std::make_shared<const RadarFrame>(frame);
    QVector<double> keys, values;
    keys.reserve(static_cast<int>(frame.detections.size()));
    values.reserve(keys.capacity());
    for (const Detection& d : frame.detections) {
        // Markers sit at the refined range bin and Doppler row, the map's cell coordinates.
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
    RDResult result = rdResultFromViews(frame.views);
    const auto& averaged = frozen_ ? frozenAveraged_ : averaged_;
    // The running average replaces the map only for the shown frame and only when the lengths
    // match; a 128 x 256 map needs 32768 averaged values.
    if (averaged && &frame == shownFrame().get() && averaged->size() == frame.views.rdMapDb.size())
        unflatten(*averaged, result.rdMap);
    // Physical Doppler units depend on the carrier, so the mapping is reapplied only when the
    // carrier changes.
    if (frame.carrierHz != carrierHz_) {
        carrierHz_ = frame.carrierHz;
        applyAxisUnits();
    }
    rdMarkers_->frameDrawn();
    drawRd(result, frame.source, frame.channel);
}

void PlotManager::updateRDPlot(const RDResult& result)
{
    // Draws a bare result using the shown frame's source and channel, which are passed on to the
    // colour scales.
    drawRd(result, shownFrame()->source, shownFrame()->channel);
}

void PlotManager::drawRd(const RDResult& result, const std::string& source, int channel)
{
    const QVector<QVector<double> >* matrices[] = {&result.rdMap, &result.rawEcho, &result.compressedEcho};
    for (int k = 0; k < 3; ++k) {
        SpectrogramView& view = rdViews_[k];
        const QVector<QVector<double> >& m = *matrices[k];
        // Empty matrices are skipped, and so are views whose colour map is unset.
        if (m.isEmpty() || !view.colorMap)
            continue;
        // Data of another shape is other data: Hold starts afresh, as it did
        // when the map's own recorded bounds were the scale.
        QCPColorMapData* data = view.colorMap->data();
        if (data->keySize() != m.size() || data->valueSize() != m.first().size())
            scales_[k].reset();
        plotSpectrogram(view.plot, m, result.pulseAxis, result.rangeAxis, view.colorMap, view.colorScale, false);
        const std::vector<double> values = flatten(m);
        // The span comes from this view's scale state, fed every cell with the source and channel;
        // it then overrides plotSpectrogram's range, which was called with autoScale false.
        const ColourSpan span = scales_[k].next(values.data(), values.size(), source, channel);
        view.colorScale->setDataRange(QCPRange(span.lower, span.upper));
        view.colorMap->rescaleAxes(false);
        replotWhenVisible(view.plot);
    }
}

void PlotManager::applyAxisUnits()
{
    // Before initializeRDPlot creates the plots there is nothing to relabel, and setAxisUnits may
    // arrive first.
    if (!rdViews_[0].plot)
        return;
    using namespace rd_axes;
    applyAxisMapping(rdViews_[0].plot->xAxis, rangeAxis(units_));
    applyAxisMapping(rdViews_[0].plot->yAxis, dopplerAxis(units_, carrierHz_));
    // The two echo views show range across and pulse number up; only the map's vertical axis is
    // Doppler.
    for (int k = 1; k < 3; ++k) {
        applyAxisMapping(rdViews_[k].plot->xAxis, rangeAxis(units_));
        applyAxisMapping(rdViews_[k].plot->yAxis, pulseAxis(units_));
    }
}

void PlotManager::setAxisUnits(rd_axes::AxisUnits units)
{
    units_ = units;
    applyAxisUnits();
    for (int k = 0; k < 3; ++k)
        if (rdViews_[k].plot)
            replotWhenVisible(rdViews_[k].plot);
}

void PlotManager::setColourSettings(int view, const ColourSettings& settings)
{
    scales_[view].setSettings(settings);
    // Resetting drawnRd makes the next updatePlots on the detection page redraw with the new
    // settings.
    drawnRd.reset();
}

void PlotManager::setFrozen(bool frozen)
{
    if (frozen == frozen_)
        return;
    frozen_ = frozen;
    // Frozen at the newest frame handed over: at most one plot tick newer
    // than the one on screen. Unfrozen, the next refresh draws the newest.
    frozenFrame_ = frozen ? frame_ : RadarFramePtr();
    frozenTxRef_ = frozen ? txRef_ : nullptr;
    frozenAveraged_ = frozen ? averaged_ : nullptr;
}

void PlotManager::setHoldMode(HoldMode mode)
{
    holdMode_ = mode;
    // All four holds switch together, and the transmit and receive pages redraw on their next
    // refresh.
    for (ExtremeHold* hold : {&txWaveHold_, &txSpecHold_, &rxWaveHold_, &rxSpecHold_})
        hold->setMode(mode);
    redrawShown();
}

void PlotManager::resetHold()
{
    for (ExtremeHold* hold : {&txWaveHold_, &txSpecHold_, &rxWaveHold_, &rxSpecHold_})
        hold->reset();
    redrawShown();
}

void PlotManager::setAverageFrames(int frames)
{
    average_.setLength(frames);
    // A length of one or less turns averaging off and drops its history, so a later longer average
    // starts empty.
    if (average_.length() <= 1) {
        average_.reset();
        averaged_.reset();
    }
    drawnRd.reset();
}

void PlotManager::redrawShown()
{
    // drawnRd is left as it is: these holds act only on the transmit and receive views.
    drawnTxRef.reset();
    drawnRx.reset();
}

// Forwards to the free function of the same name; the :: prefix keeps the call from recursing into
// this member.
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
