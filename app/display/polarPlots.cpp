/*
 * Builds Qt Charts polar charts of beam patterns and refreshes them. setupPolarBeamChart draws one
 * series straight from a gain list; setupAzimuthBeamChart makes an empty two-series chart tagged
 * with a dynamic property holding its floor, and showAzimuthBeam and azimuthBeamPeakDeg find that
 * tag and the two series to fill and read it. Each setup hands the view a new chart and deletes
 * the one it showed.
 */
#include "polarPlots.h"

#include <QBrush>
#include <QPen>
#include <QVariant>
#include <QDebug>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPolarChart>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace QtCharts;

void setupPolarBeamChart(QChartView* view, const QVector<double>& gains, int step, const QString& title)
{
    if (step < 1) {
        qWarning() << "Beam chart step must be at least 1 degree, got" << step;
        return;
    }
    auto* chart = new QPolarChart();
    chart->setTitle(title);

    auto* series = new QLineSeries();
    for (int i = 0; i < gains.size(); ++i) {
        // Step 10 with 40 gains plots angles 0 to 360 (37 points); gains past 360 are ignored.
        const int angle = i * step;
        if (angle > 360)
            break;
        series->append(angle, gains.at(i));
    }
    chart->addSeries(series);
    chart->legend()->hide();

    auto* angular = new QValueAxis();
    // Step 10 gives 37 ticks; a step above 360 gives a single tick.
    angular->setTickCount(360 / step + 1);
    angular->setLabelFormat("%.1f");
    angular->setShadesVisible(true);
    angular->setShadesBrush(QBrush(Qt::BDiagPattern));
    chart->addAxis(angular, QPolarChart::PolarOrientationAngular);
    series->attachAxis(angular);

    auto* radial = new QValueAxis();
    radial->setTickCount(5);
    radial->setLabelFormat("%.1f");
    chart->addAxis(radial, QPolarChart::PolarOrientationRadial);
    series->attachAxis(radial);

    // The view only releases the chart it showed before, so it would outlive
    // the view unless deleted here.
    QChart* previous = view->chart();
    view->setChart(chart);
    delete previous;
}

namespace {

constexpr int kAzimuthTickStepDeg = 10;
// The property's presence marks a chart setupAzimuthBeamChart made; beamSeries checks for it.
const char* const kFloorProperty = "zeltBeamFloorDb";

// The polar chart draws a line between two points the short or the long way
// depending on their angles, not across 360 -> 0, so the left half (negative
// azimuths) and the right half are two series of the same pen.
struct BeamSeries {
    QLineSeries* left = nullptr;   // 270 ... 360
    QLineSeries* right = nullptr;  // 0 ... 90
};

BeamSeries beamSeries(QChartView* view)
{
    BeamSeries s;
    QChart* chart = view ? view->chart() : nullptr;
    // A chart without the tag or without exactly two series gives null series, so callers do
    // nothing.
    if (!chart || !chart->property(kFloorProperty).isValid())
        return s;
    const QList<QAbstractSeries*> all = chart->series();
    if (all.size() != 2)
        return s;
    s.left = qobject_cast<QLineSeries*>(all[0]);
    s.right = qobject_cast<QLineSeries*>(all[1]);
    return s;
}

}  // namespace

void setupAzimuthBeamChart(QChartView* view, const QString& title, double floorDb)
{
    auto* chart = new QPolarChart();
    chart->setTitle(title);
    // Stored on the chart so showAzimuthBeam can clamp without being passed the floor.
    chart->setProperty(kFloorProperty, floorDb);
    chart->legend()->hide();

    auto* angular = new QValueAxis();
    angular->setRange(0, 360);
    angular->setTickCount(360 / kAzimuthTickStepDeg + 1);
    angular->setLabelFormat("%.1f");
    angular->setShadesVisible(true);
    angular->setShadesBrush(QBrush(Qt::BDiagPattern));
    chart->addAxis(angular, QPolarChart::PolarOrientationAngular);

    auto* radial = new QValueAxis();
    radial->setRange(floorDb, 0.0);
    radial->setTickCount(5);
    radial->setLabelFormat("%.1f");
    chart->addAxis(radial, QPolarChart::PolarOrientationRadial);

    QPen pen;
    for (int half = 0; half < 2; ++half) {
        auto* series = new QLineSeries();
        chart->addSeries(series);
        series->attachAxis(angular);
        series->attachAxis(radial);
        // The second half copies the first half's themed pen, so both halves draw as one line.
        if (half == 0)
            pen = series->pen();
        else
            series->setPen(pen);
    }

    QChart* previous = view->chart();
    view->setChart(chart);
    delete previous;
}

void showAzimuthBeam(QChartView* view, const std::vector<double>& gridDeg, const std::vector<double>& db)
{
    const BeamSeries s = beamSeries(view);
    if (!s.left || !s.right)
        return;
    const double floorDb = view->chart()->property(kFloorProperty).toDouble();
    QVector<QPointF> left, right;
    const std::size_t n = std::min(gridDeg.size(), db.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double az = gridDeg[i];
        // Non-finite values are drawn at the floor; with a floor of -40, -55 becomes -40 and +2
        // becomes 0.
        const double value = std::isfinite(db[i]) ? std::clamp(db[i], floorDb, 0.0) : floorDb;
        // Azimuth 0 goes into both halves (as 360 and 0) so they meet at the top; -30 is stored as
        // 330.
        if (az <= 0.0)
            left.append(QPointF(az + 360.0, value));
        if (az >= 0.0)
            right.append(QPointF(az, value));
    }
    s.left->replace(left);
    s.right->replace(right);
}

double azimuthBeamPeakDeg(QChartView* view)
{
    const BeamSeries s = beamSeries(view);
    double best = -std::numeric_limits<double>::infinity();
    double at = std::numeric_limits<double>::quiet_NaN();
    // Ties keep the first point found, left half first; empty series leave NaN.
    for (QLineSeries* series : {s.left, s.right}) {
        if (!series)
            continue;
        for (const QPointF& p : series->pointsVector())
            if (p.y() > best) {
                best = p.y();
                // Angles above 180 come from the left half and map back: 330 gives -30 and 360
                // gives 0.
                at = p.x() > 180.0 ? p.x() - 360.0 : p.x();
            }
    }
    return at;
}
