#pragma once
// The plan view "态势": a −90° … +90° sector with range rings, the frame's
// detections that carry an azimuth, and its confirmed tracks with their
// identifiers and trails (situation_picture.h). Built once into its page,
// then handed every frame; it replots only when shown. GUI thread only.

#include "radar_frame.h"

#include <vector>

class QCPCurve;
class QCPGraph;
class QCPItemText;
class QCustomPlot;
class QWidget;

class SituationView {
public:
    // Builds the plot inside `page`, which owns it.
    explicit SituationView(QWidget* page);

    void show(const RadarFrame& frame);

    QCustomPlot* plot() const { return plot_; }
    QCPGraph* detections() const { return detections_; }
    QCPGraph* confirmed() const { return confirmed_; }
    QCPGraph* coasting() const { return coasting_; }
    // Labels and trails in use, one per drawn track.
    int trackCount() const { return used_; }
    QCPItemText* label(int k) const { return labels_[static_cast<std::size_t>(k)]; }
    QCPCurve* trail(int k) const { return trails_[static_cast<std::size_t>(k)]; }

private:
    QCustomPlot* plot_;
    QCPGraph* detections_;
    QCPGraph* confirmed_;
    QCPGraph* coasting_;
    std::vector<QCPItemText*> labels_;  // kept and reused from frame to frame
    std::vector<QCPCurve*> trails_;
    int used_ = 0;
};
