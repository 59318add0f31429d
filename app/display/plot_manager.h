#pragma once
// The live views of the main window. The manager builds the plots inside the
// page containers it is given, once; it is then handed each update's radar
// frame (and the transmit reference when it changes) and, on each plot-timer
// tick, refreshes the page of the main tab widget that is shown; hidden pages
// cost nothing. The detection markers and tracks on "RD图" and the "目标" and
// "航迹" tables are drawn from the same frame as the map.
//
// It knows nothing of the window: what it draws comes in as immutable frames.
// GUI thread only.

#include "beam_pattern.h"
#include "colour_scale.h"
#include "detection_table.h"
#include "display_pages.h"
#include "plot_markers.h"
#include "radar_frame.h"
#include "rd_result.h"
#include "situation_view.h"
#include "spectrogram_view.h"
#include "track_overlay.h"
#include "track_table.h"
#include "rd_axes.h"
#include "view_hold.h"

#include <memory>

#include <QVector>

#include <complex>
#include <vector>

class DisplayControls;
class QCPColorMap;
class QCPGraph;
class QCPColorScale;
class QCustomPlot;
class QWidget;

class PlotManager {
public:
    explicit PlotManager(const DisplayPages& pages);
    ~PlotManager();

    // Transmit, receive, then detection page, drawn from an empty frame.
    void initializePlots();
    void initializeTxPlot();
    void initializeRxPlot();
    void initializeRDPlot();

    // What the next refresh draws; a null frame stands for an empty one.
    void setFrame(RadarFramePtr frame);
    const RadarFrame& frame() const { return *frame_; }
    const RadarFramePtr& framePointer() const { return frame_; }
    void setTxReference(const std::vector<std::complex<float> >& reference);
    const std::vector<std::complex<float> >& txReference() const { return *txRef_; }

    // Page 0 transmit, 1 receive, 2 detection; any other page does nothing.
    // The visible page is redrawn only when its frame (or reference) is not
    // the one its views last drew: frames come every 200 ms, the plot timer
    // ticks every 20 ms, and redrawing the same frame draws the same picture.
    void updatePlots();
    void updateTxPlot();
    void updateRxPlot();
    void updateRDPlot(const RadarFrame& frame);
    void updateRDPlot(const RDResult& result);

    void setupSpectrogram(QCustomPlot* plot, const QVector<QVector<double> >& m, const QVector<double>& valueAxis,
                          const QVector<double>& keyAxis, QCPColorMap** mapOut, QCPColorScale** scaleOut);
    void plotSpectrogram(QCustomPlot* plot, const QVector<QVector<double> >& m, const QVector<double>& valueAxis,
                         const QVector<double>& keyAxis, QCPColorMap* map, QCPColorScale* scale, bool autoScale);
    // Titles the chart "水平方位波束图".
    void setupPolarBeamChart(QtCharts::QChartView* view, const QVector<double>& gains, int step);

    // The receive page's beam chart shows the spatial spectrum of the
    // detection selected in "目标" (the row, in each new frame), else of the
    // frame's strongest; a frame without one leaves the last. Spectra of
    // selected detections are computed with `config` (the runtime's).
    void setAngleConfig(const AngleConfig& config);
    const BeamPatternChoice& receiveBeam() const { return rxBeam_; }
    // The transmit page's chart: the array factor of the transmit weights
    // for a beam steered to azimuthDeg.
    void setTransmitSteering(double azimuthDeg);
    double transmitSteeringDeg() const { return txSteerDeg_; }

    // Replaces the plottables of plot by a nx x ny jet test pattern
    // sin(10x) cos(10y) exp(-(x^2 + y^2)) over [-1, 1] x [-1, 1]. A colour
    // scale already at the right of the plot stays; a new one is refused by
    // the layout but stays linked to the new map.
    static void createLargeColorMap(QCustomPlot* plot, int nx, int ny);

    // Draws the test pattern into the step3 view; happens by itself when
    // that view is first shown. Once only.
    void buildTestPattern();
    bool hasTestPattern() const { return testPatternBuilt; }

    // The operator's choices. Axes of "RD图", step1 and step2 in cells or
    // physical units (the default). Colour scales per view: 0 "RD图", 1
    // step1, 2 step2. Frozen, the views keep what they show while frames go
    // on arriving; unfrozen they show the newest. Max or min hold of the
    // waveform and spectrum views. "RD图" as the mean of the last N maps.
    void setAxisUnits(rd_axes::AxisUnits units);
    rd_axes::AxisUnits axisUnits() const { return units_; }
    void setColourSettings(int view, const ColourSettings& settings);
    const ColourSettings& colourSettings(int view) const { return scales_[view].settings(); }
    void setFrozen(bool frozen);
    bool frozen() const { return frozen_; }
    void setHoldMode(HoldMode mode);
    HoldMode holdMode() const { return holdMode_; }
    void resetHold();
    void setAverageFrames(int frames);
    int averageFrames() const { return average_.length(); }

    // The views, for inspection.
    QCustomPlot* txPlot() const { return txPlot_; }
    QCustomPlot* rxPlot() const { return rxPlot_; }
    const SpectrogramView& txSpec() const { return txSpec_; }
    const SpectrogramView& rxSpec() const { return rxSpec_; }
    // 0 range-Doppler map, 1 raw echo, 2 compressed echo, 3 test pattern.
    const SpectrogramView& rdView(int k) const { return rdViews_[k]; }
    const QVector<double>& rxTimeAxis() const { return rxTimeAxis_; }
    // Markers of the detections on "RD图": key range bin, value Doppler row.
    QCPGraph* detectionMarkers() const { return markers_; }
    DetectionTable* detectionTable() const { return table_.get(); }
    TrackTable* trackTable() const { return trackTable_.get(); }
    TrackOverlay* trackOverlay() const { return trackOverlay_.get(); }
    // The frame "RD图", its markers and tables were last drawn from; null
    // before the first.
    const RadarFramePtr& drawnRdFrame() const { return drawnRd; }
    // The hover readouts of the other plots (plot_markers.h), and the
    // readout and markers of "RD图".
    const CursorReadout* readoutOf(const QCustomPlot* plot) const;
    RdMarkers* rdMarkers() const { return rdMarkers_.get(); }
    // The "态势" plan view; null without its page.
    SituationView* situationView() const { return situation_.get(); }

private:
    QCustomPlot* createPlot(QWidget* page);
    QCustomPlot* createWaveformPlot(QWidget* page);
    void updateRxBeam();
    void drawTransmitPattern();
    void drawRd(const RDResult& result, const std::string& source, int channel);
    void applyAxisUnits();
    void redrawShown();
    const RadarFramePtr& shownFrame() const { return frozen_ ? frozenFrame_ : frame_; }

    DisplayPages pages;
    RadarFramePtr frame_;
    std::shared_ptr<const std::vector<std::complex<float> > > txRef_;

    QCustomPlot* txPlot_ = nullptr;
    SpectrogramView txSpec_;
    QCustomPlot* rxPlot_ = nullptr;
    SpectrogramView rxSpec_;
    QVector<double> rxTimeAxis_;
    SpectrogramView rdViews_[4];
    bool testPatternBuilt = false;
    QCPGraph* markers_ = nullptr;
    std::unique_ptr<DetectionTable> table_;
    std::unique_ptr<TrackTable> trackTable_;
    std::unique_ptr<TrackOverlay> trackOverlay_;
    std::vector<std::unique_ptr<CursorReadout> > readouts_;
    std::unique_ptr<RdMarkers> rdMarkers_;
    std::unique_ptr<SituationView> situation_;
    BeamPatternChoice rxBeam_;
    double txSteerDeg_ = 0.0;
    double spacing_ = array_model::kDefaultSpacing;
    // Context of the table's selection connection: gone with the manager,
    // so a table outliving it calls nothing.
    std::unique_ptr<QObject> selectionContext_;

    // What each page last drew: frames and references are never changed
    // once made, so the same pointer means the same picture.
    std::shared_ptr<const std::vector<std::complex<float> > > drawnTxRef;
    RadarFramePtr drawnRx;
    RadarFramePtr drawnRd;

    rd_axes::AxisUnits units_ = rd_axes::AxisUnits::Physical;
    double carrierHz_ = 0.0;  // of the map drawn last
    ColourScale scales_[3] = {ColourScale(true), ColourScale(false), ColourScale(false)};
    bool frozen_ = false;
    RadarFramePtr frozenFrame_;
    std::shared_ptr<const std::vector<std::complex<float> > > frozenTxRef_;
    std::shared_ptr<const std::vector<double> > averaged_;  // mean map of frame_, when averaging
    std::shared_ptr<const std::vector<double> > frozenAveraged_;
    PowerAverage average_;
    HoldMode holdMode_ = HoldMode::Off;
    ExtremeHold txWaveHold_, txSpecHold_, rxWaveHold_, rxSpecHold_;
    // Last, so that its controls go first and call nothing half destroyed.
    std::unique_ptr<DisplayControls> controls_;
};
