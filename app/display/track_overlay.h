#pragma once
// Tracks drawn on "RD图" from the frame the map is drawn from: confirmed
// tracks as filled squares labelled with their identifier, coasting ones
// hollow, each with a trail through its last positions. Tentative tracks are
// left out: most are one false alarm. Positions are drawn in the map's
// cells (range bin across, Doppler row up), converted with the frame's
// centre frequency. GUI thread only.

#include "radar_frame.h"

#include <vector>

class QColor;

class QCPCurve;
class QCPGraph;
class QCPItemText;
class QCustomPlot;

// One more identifier label (in `labelColour`) and dotted magenta trail for
// a track, appended to the pools a track drawing reuses from frame to frame.
void addTrackLabelAndTrail(QCustomPlot* plot, const QColor& labelColour, std::vector<QCPItemText*>& labels,
                           std::vector<QCPCurve*>& trails);

class TrackOverlay {
public:
    // Adds its layers to `plot`, which owns them.
    explicit TrackOverlay(QCustomPlot* plot);

    void show(const RadarFrame& frame);

    QCPGraph* confirmed() const { return confirmed_; }
    QCPGraph* coasting() const { return coasting_; }
    // The identifier labels and trails in use, one per drawn track.
    int labelCount() const { return used_; }
    QCPItemText* label(int k) const { return labels_[static_cast<std::size_t>(k)]; }
    QCPCurve* trail(int k) const { return trails_[static_cast<std::size_t>(k)]; }

private:
    QCustomPlot* plot_;
    QCPGraph* confirmed_;
    QCPGraph* coasting_;
    std::vector<QCPItemText*> labels_;  // kept and reused from frame to frame
    std::vector<QCPCurve*> trails_;
    int used_ = 0;
};
