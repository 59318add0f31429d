/*
 * Draws tracks on the range-Doppler map in its cell coordinates. show converts each non-tentative
 * track's range to a range bin and its velocity to a Doppler row. It splits positions between the
 * filled confirmed graph and the hollow coasting graph. Each track gets a label and a trail
 * through its full history, taken from pools that addTrackLabelAndTrail grows; SituationView uses
 * the same helper. Surplus labels and trails are hidden, not freed.
 */
#include "track_overlay.h"

#include "radar_units.h"

#include <qcustomplot.h>

void addTrackLabelAndTrail(QCustomPlot* plot, const QColor& labelColour, std::vector<QCPItemText*>& labels,
                           std::vector<QCPCurve*>& trails)
{
    auto* label = new QCPItemText(plot);
    label->setColor(labelColour);
    label->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    labels.push_back(label);
    auto* trail = new QCPCurve(plot->xAxis, plot->yAxis);
    // The trail colour is fixed whatever labelColour is.
    trail->setPen(QPen(QColor(255, 0, 255), 1, Qt::DotLine));
    trails.push_back(trail);
}

TrackOverlay::TrackOverlay(QCustomPlot* plot) : plot_(plot)
{
    const QPen pen(QColor(255, 0, 255), 2);
    confirmed_ = plot->addGraph();
    confirmed_->setName(QStringLiteral("confirmed tracks"));
    confirmed_->setLineStyle(QCPGraph::lsNone);
    confirmed_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, pen, QBrush(pen.color()), 9));
    coasting_ = plot->addGraph();
    coasting_->setName(QStringLiteral("coasting tracks"));
    coasting_->setLineStyle(QCPGraph::lsNone);
    coasting_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, pen, Qt::NoBrush, 9));
}

void TrackOverlay::show(const RadarFrame& frame)
{
    // A frame reporting no carrier (zero or negative) is converted with the default one.
    const double carrier = frame.carrierHz > 0 ? frame.carrierHz : radar::kDefaultCarrierHz;
    auto key = [](double metres) { return radar::metresToRangeBin(metres); };
    auto value = [carrier](double velocity) { return radar::velocityToDopplerRow(velocity, carrier); };

    QVector<double> ck, cv, hk, hv;
    used_ = 0;
    for (const Track& t : frame.tracks) {
        if (t.status == TrackStatus::Tentative)
            continue;
        // Only Confirmed and Coasting tracks reach this line.
        const bool coasting = t.status == TrackStatus::Coasting;
        (coasting ? hk : ck).append(key(t.range_m));
        (coasting ? hv : cv).append(value(t.velocity_mps));

        // The pool grows only when every existing label is in use.
        if (used_ == static_cast<int>(labels_.size()))
            addTrackLabelAndTrail(plot_, QColor(255, 0, 255), labels_, trails_);
        QCPItemText* label = labels_[static_cast<std::size_t>(used_)];
        label->setVisible(true);
        label->setText(QString::number(t.id));
        // Offset by one cell right and up, so the label does not cover the square.
        label->position->setCoords(key(t.range_m) + 1.0, value(t.velocity_mps) + 1.0);
        QVector<double> tk, tv;
        // Every history point is used, since range and velocity need no azimuth. The plan view
        // instead keeps the last kTrailLength points and skips those without an angle.
        for (const TrackPoint& p : t.history) {
            tk.append(key(p.range_m));
            tv.append(value(p.velocity_mps));
        }
        QCPCurve* trail = trails_[static_cast<std::size_t>(used_)];
        trail->setVisible(true);
        trail->setData(tk, tv);
        ++used_;
    }
    for (std::size_t k = static_cast<std::size_t>(used_); k < labels_.size(); ++k) {
        labels_[k]->setVisible(false);
        trails_[k]->setVisible(false);
    }
    // Both graphs are replaced only after the loop, with all of this frame's tracks.
    confirmed_->setData(ck, cv);
    coasting_->setData(hk, hv);
}
