#pragma once
// The pointer on the plots. Every plot gets a hover readout: a small label
// in the top-left corner of the plot that shows the value under the cursor
// in the plot's units and hides when the cursor leaves the axes. Hovering
// only sets the label's text: the plot itself is not redrawn.
//
// "RD图" also takes markers: a click places one, a second click another and
// the difference of the two, a third starts again, Esc clears them; their
// values stay those of the frame they were clicked on. The detection of the
// row selected in "目标" is ringed on the map, and hovering a detection's
// marker selects its row. GUI thread only; the plots belong to the window.

#include "cursor_readout.h"
#include "radar_frame.h"

#include <QLabel>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class DetectionTable;
class QCPGraph;
class QCustomPlot;

class CursorReadout : public QObject {
public:
    // The text for a point of the plot's axes (key, value); empty for none.
    using Lookup = std::function<QString(double key, double value)>;
    CursorReadout(QCustomPlot* plot, Lookup lookup);
    ~CursorReadout() override;

    QLabel* label() const { return label_; }
    // What the label shows with the cursor at `pixel` of the plot; empty
    // outside the axes or where the lookup finds nothing.
    QString textAt(const QPoint& pixel) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QCustomPlot> plot_;
    QPointer<QLabel> label_;
    Lookup lookup_;
};

// Lookups of the plots other than "RD图". They look for the plot's first
// graph or colour map at each call, so a map replaced later is still read.
// Waveforms: the sample nearest the cursor and its amplitude.
CursorReadout::Lookup waveformLookup(QCustomPlot* plot);
// Spectra (time in us across, frequency in MHz up, dB).
CursorReadout::Lookup spectrumLookup(QCustomPlot* plot);
// Echo views (range bin across, pulse up, magnitude).
CursorReadout::Lookup echoLookup(QCustomPlot* plot);
// Any other colour map: its coordinates and cell value.
CursorReadout::Lookup colorMapLookup(QCustomPlot* plot);

class RdMarkers : public QObject {
public:
    // The frame the map was last drawn from: what the cursor reads.
    using DrawnFrame = std::function<RadarFramePtr()>;
    // `table` may be null (no "目标" table).
    RdMarkers(QCustomPlot* plot, DetectionTable* table, DrawnFrame drawn);
    ~RdMarkers() override;

    // The map, its overlays and the table now show a new frame: the ring
    // moves to the selected row's detection in it. Does not replot; the
    // map's own replot follows.
    void frameDrawn();

    // What a click and Esc do.
    void clickAt(const QPoint& pixel);
    // A click on the cell of a range (m) and radial velocity (m/s) of the
    // drawn frame, for scripts; nothing when no frame is drawn yet.
    void markAt(double range_m, double velocity_mps);
    void clear();
    // The detection whose marker is under `pixel` (index into the drawn
    // frame's detections), -1 for none.
    int detectionAt(const QPoint& pixel) const;

    const MarkerPair& markers() const { return markers_; }
    QCPGraph* markerGraph() const { return markerGraph_; }
    QCPGraph* highlight() const { return highlight_; }
    const CursorReadout& readout() const { return *readout_; }
    QLabel* markerLabel() const { return markerLabel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeAtAxes(double key, double value);
    void showMarkers();
    void showSelection();
    void hover(const QPoint& pixel);

    QPointer<QCustomPlot> plot_;
    DetectionTable* table_;
    DrawnFrame drawn_;
    std::unique_ptr<CursorReadout> readout_;
    QCPGraph* markerGraph_;
    QCPGraph* highlight_;
    QPointer<QLabel> markerLabel_;
    MarkerPair markers_;
    int hovered_ = -1;
};
