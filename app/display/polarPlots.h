#pragma once
// Horizontal azimuth beam pattern as a polar line chart (Qt Charts).
// GUI thread only.

#include <QString>
#include <QVector>

#include <vector>

namespace QtCharts {
class QChartView;
}

// Gains[i] is the gain at azimuth i * step degrees; points beyond 360 degrees
// are dropped. The angular axis gets 360 / step + 1 ticks, the radial axis 5;
// both take their ranges from the series. The view takes the new chart and
// deletes the one it showed before. A step below 1 degree draws nothing.
void setupPolarBeamChart(QtCharts::QChartView* view, const QVector<double>& gains, int step, const QString& title);

// An azimuth beam chart: 0 degrees (broadside) at the top, positive
// azimuths clockwise, the angular axis 0 ... 360 with a tick every 10
// degrees (negative azimuths at 360 + azimuth), the radial axis in dB from
// floorDb at the centre to 0 at the rim. Empty until showAzimuthBeam.
void setupAzimuthBeamChart(QtCharts::QChartView* view, const QString& title, double floorDb);

// Replaces the chart's points with db (dB below the peak, clamped to the
// floor) over gridDeg (azimuths in -90 ... 90, ascending); the axes, ticks
// and shades stay. Does nothing on a view setupAzimuthBeamChart did not set.
void showAzimuthBeam(QtCharts::QChartView* view, const std::vector<double>& gridDeg, const std::vector<double>& db);

// The azimuth of the highest point the chart shows (back in -180 ... 180);
// NaN for an empty chart.
double azimuthBeamPeakDeg(QtCharts::QChartView* view);
