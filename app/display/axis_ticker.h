#pragma once
// A QCustomPlot ticker that labels an axis laid out in cells with the
// physical coordinate of each tick, at round physical values. The views keep
// their data, markers and overlays in cells whichever unit the operator
// reads; only the ticks and the label change.

#include "rd_axes.h"

#include <qcustomplot.h>

class MappedAxisTicker : public QCPAxisTicker {
public:
    explicit MappedAxisTicker(const rd_axes::AxisMapping& mapping);
    const rd_axes::AxisMapping& mapping() const { return mapping_; }

protected:
    double getTickStep(const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;

private:
    rd_axes::AxisMapping mapping_;
};

// Gives axis the ticker and label of mapping.
void applyAxisMapping(QCPAxis* axis, const rd_axes::AxisMapping& mapping);
