/*
 * Draws the plan-view sector on a QCustomPlot. drawSector lays the dashed rings, labels and spokes
 * once. fitSector keeps one metre the same length on both axes and runs again after every layout
 * pass. show fills three scatter graphs, plus a pool of labels and trails, from
 * situation::picture. show only queues a replot while the plot is visible, so ReplotOnShow draws
 * frames that arrived while it was hidden. Labels and trails are added on demand and hidden rather
 * than deleted, so used_ counts those holding this frame's tracks.
 */
#include "situation_view.h"

#include "qcustomplot.h"
#include "situation_picture.h"
#include "track_overlay.h"

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Splits points into QCustomPlot's separate key and value vectors, in the same order as ys, so
// xs(p)[i] and ys(p)[i] are one point.
QVector<double> xs(const std::vector<situation::PlanPoint>& points)
{
    QVector<double> v;
    v.reserve(static_cast<int>(points.size()));
    for (const situation::PlanPoint& p : points)
        v.append(p.x);
    return v;
}

QVector<double> ys(const std::vector<situation::PlanPoint>& points)
{
    QVector<double> v;
    v.reserve(static_cast<int>(points.size()));
    for (const situation::PlanPoint& p : points)
        v.append(p.y);
    return v;
}

// The sector's outline: a ring is an arc from one edge to the other, the
// edges are radii along ±90°.
void drawSector(QCustomPlot* plot)
{
    const QPen gridPen(QColor(150, 150, 150), 1, Qt::DashLine);
    const std::vector<double> radii = situation::ringRadii();
    for (double r : radii) {
        auto* ring = new QCPCurve(plot->xAxis, plot->yAxis);
        ring->setPen(gridPen);
        std::vector<situation::PlanPoint> arc;
        // Steps of 2° give 91 points from −90° to +90° inclusive. A QCPCurve keeps them in this
        // order, whereas a QCPGraph would sort them by x.
        for (int deg = -90; deg <= 90; deg += 2)
            arc.push_back(situation::planPoint(r, deg));
        ring->setData(xs(arc), ys(arc));
        auto* label = new QCPItemText(plot);
        // Each label sits where its ring crosses boresight, at its top.
        label->position->setCoords(0, r);
        label->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        label->setText(QStringLiteral("%1 m").arg(r, 0, 'f', 0));
        label->setColor(QColor(110, 110, 110));
    }
    // With no rings, the spokes still get a length of one step.
    const double outer = radii.empty() ? situation::kRingStepM : radii.back();
    for (double deg : {-90.0, -60.0, -30.0, 0.0, 30.0, 60.0, 90.0}) {
        auto* spoke = new QCPCurve(plot->xAxis, plot->yAxis);
        spoke->setPen(gridPen);
        const situation::PlanPoint end = situation::planPoint(outer, deg);
        spoke->setData(QVector<double>{0.0, end.x}, QVector<double>{0.0, end.y});
    }
    plot->xAxis->setLabel(QStringLiteral("横向 (m)"));
    plot->yAxis->setLabel(QStringLiteral("纵向 (m)"));
}

// One metre is as long across as ahead, so rings stay round: the axis with
// room to spare widens, the sector stays whole whatever the plot's shape.
void fitSector(QCustomPlot* plot)
{
    const std::vector<double> radii = situation::ringRadii();
    // The visible edge is the outermost ring plus half a step of margin.
    const double edge = (radii.empty() ? 0.0 : radii.back()) + situation::kRingStepM / 2;
    // Clamped to 1 pixel so the division below never divides by zero before the axis rect has a
    // size.
    const double w = std::max(plot->axisRect()->width(), 1);
    const double h = std::max(plot->axisRect()->height(), 1);
    // The sector needs 2·edge across and edge upward, and the tighter axis sets the scale. For
    // example, with 800×300 px and edge 650: 1300/800 = 1.625 and 650/300 ≈ 2.17, so 2.17 m/px.
    // That gives x ±867 and y 0…650.
    const double metresPerPixel = std::max(2 * edge / w, edge / h);
    plot->xAxis->setRange(-metresPerPixel * w / 2, metresPerPixel * w / 2);
    plot->yAxis->setRange(0, metresPerPixel * h);
}

// Frames that came while the page was hidden were taken in without being
// drawn; the page shows them when it comes to the front, not a frame later.
class ReplotOnShow : public QObject {
public:
    // Parented to the plot, so the filter is deleted with it.
    explicit ReplotOnShow(QCustomPlot* plot) : QObject(plot), plot_(plot) { plot->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A queued replot is merged into the next event-loop pass. Returning false lets the plot
        // still handle Show itself.
        if (watched == plot_ && event->type() == QEvent::Show)
            plot_->replot(QCustomPlot::rpQueuedReplot);
        return false;
    }

private:
    QCustomPlot* plot_;
};

}  // namespace

SituationView::SituationView(QWidget* page) : plot_(new QCustomPlot(page))
{
    auto* layout = new QVBoxLayout();
    layout->addWidget(plot_);
    page->setLayout(layout);

    drawSector(plot_);
    fitSector(plot_);
    // Ownership goes to the plot through the QObject parent, so no pointer is kept.
    new ReplotOnShow(plot_);
    // After the layout step of each replot, when the axis rect has the size it is drawn at.
    QObject::connect(plot_, &QCustomPlot::afterLayout, plot_, [plot = plot_] { fitSector(plot); });
    detections_ = plot_->addGraph();
    detections_->setLineStyle(QCPGraph::lsNone);
    detections_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::red), QBrush(Qt::red), 6));
    const QPen trackPen(QColor(255, 0, 255), 2);
    confirmed_ = plot_->addGraph();
    confirmed_->setLineStyle(QCPGraph::lsNone);
    confirmed_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, trackPen, QBrush(trackPen.color()), 9));
    coasting_ = plot_->addGraph();
    coasting_->setLineStyle(QCPGraph::lsNone);
    coasting_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, trackPen, Qt::NoBrush, 9));
}

void SituationView::show(const RadarFrame& frame)
{
    const situation::Picture picture = situation::picture(frame);
    detections_->setData(xs(picture.detections), ys(picture.detections));

    std::vector<situation::PlanPoint> hit, coast;
    used_ = 0;
    for (const situation::PlacedTrack& t : picture.tracks) {
        (t.coasting ? coast : hit).push_back(t.position);
        // The pool grows by one only when every existing label is in use, so used_ never exceeds
        // labels_.size().
        if (used_ == static_cast<int>(labels_.size()))
            addTrackLabelAndTrail(plot_, QColor(160, 0, 160), labels_, trails_);
        QCPItemText* label = labels_[static_cast<std::size_t>(used_)];
        label->setVisible(true);
        label->position->setCoords(t.position.x, t.position.y);
        label->setText(QString::number(t.id));
        QCPCurve* trail = trails_[static_cast<std::size_t>(used_)];
        trail->setVisible(true);
        trail->setData(xs(t.trail), ys(t.trail));
        ++used_;
    }
    // Hides labels and trails left over from a frame that had more tracks.
    for (std::size_t k = static_cast<std::size_t>(used_); k < labels_.size(); ++k) {
        labels_[k]->setVisible(false);
        trails_[k]->setVisible(false);
    }
    confirmed_->setData(xs(hit), ys(hit));
    coasting_->setData(xs(coast), ys(coast));
    // While hidden, the data is stored but not drawn; ReplotOnShow draws it when the page comes to
    // the front.
    if (plot_->isVisible())
        plot_->replot(QCustomPlot::rpQueuedReplot);
}
