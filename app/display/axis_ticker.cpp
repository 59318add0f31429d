#include "axis_ticker.h"

#include <cmath>

MappedAxisTicker::MappedAxisTicker(const rd_axes::AxisMapping& mapping) : mapping_(mapping)
{
    // Ticks fall on multiples of the step counted from the cell at
    // coordinate zero, so they land on round physical values.
    setTickOrigin(mapping_.cellOf(0.0));
}

double MappedAxisTicker::getTickStep(const QCPRange& range)
{
    const double step = std::fabs(mapping_.step);
    return QCPAxisTicker::getTickStep(QCPRange(0.0, range.size() * step)) / step;
}

QString MappedAxisTicker::getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision)
{
    double value = mapping_.coordinateOf(tick);
    // The tick at zero lands a rounding error away from it.
    if (std::fabs(value) < 1e-9 * std::fabs(mapping_.step))
        value = 0.0;
    return QCPAxisTicker::getTickLabel(value, locale, formatChar, precision);
}

void applyAxisMapping(QCPAxis* axis, const rd_axes::AxisMapping& mapping)
{
    axis->setTicker(QSharedPointer<QCPAxisTicker>(new MappedAxisTicker(mapping)));
    axis->setLabel(QString::fromUtf8(mapping.label));
}
