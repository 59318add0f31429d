/*
 * Maps plot coordinates to range-Doppler cells and back through the cell-unit axis mappings, and
 * reads a cell's range, velocity and dB from a frame. It also keeps two clicked markers with their
 * difference and formats the readout label texts. A click goes rdCellAtAxes, then readRdCell, then
 * MarkerPair::place, then rdMarkerText.
 */
#include "cursor_readout.h"

#include "rd_axes.h"

#include <cmath>

std::optional<RdCell> rdCellAtAxes(double key, double value)
{
    // NaN or infinite coordinates have no cell, and lround gives no meaningful result for them.
    if (!std::isfinite(key) || !std::isfinite(value))
        return std::nullopt;
    // The views keep their data in cells whichever unit the axes are
    // labelled in: the plot's coordinates are cells.
    const long bin = std::lround(rd_axes::rangeAxis(rd_axes::AxisUnits::Cells).cellOf(key));
    const long row = std::lround(rd_axes::dopplerAxis(rd_axes::AxisUnits::Cells, 0.0).cellOf(value));
    if (bin < 0 || bin >= radar::kRangeBins || row < 0 || row >= radar::kDopplerRows)
        return std::nullopt;
    return RdCell{static_cast<int>(bin), static_cast<int>(row)};
}

void rdAxesOfCell(double rangeBin, double dopplerRow, double* key, double* value)
{
    *key = rd_axes::rangeAxis(rd_axes::AxisUnits::Cells).coordinateOf(rangeBin);
    *value = rd_axes::dopplerAxis(rd_axes::AxisUnits::Cells, 0.0).coordinateOf(dopplerRow);
}

std::optional<RdReading> readRdCell(const RadarFrame& frame, RdCell cell)
{
    const std::vector<double>& db = frame.views.rdMapDb;
    // Every cell must be present. A map shorter than bins times rows, as in an empty frame, yields
    // no reading rather than a partial one.
    if (db.size() < static_cast<std::size_t>(radar::kRangeBins * radar::kDopplerRows) || cell.rangeBin < 0 ||
        cell.rangeBin >= radar::kRangeBins || cell.dopplerRow < 0 || cell.dopplerRow >= radar::kDopplerRows)
        return std::nullopt;
    // The same conversion the axes are labelled with, so the readout and the
    // ticks cannot disagree.
    RdReading r;
    r.cell = cell;
    r.range_m = rd_axes::rangeOfBin(cell.rangeBin);
    r.velocity_mps = rd_axes::velocityOfRow(cell.dopplerRow, frame.carrierHz);
    // The map is range-major, so bin 2, row 5 sits at 2 * kDopplerRows + 5.
    r.db = db[static_cast<std::size_t>(cell.rangeBin * radar::kDopplerRows + cell.dopplerRow)];
    return r;
}

RdDelta rdDifference(const RdReading& first, const RdReading& second)
{
    return RdDelta{second.range_m - first.range_m, second.velocity_mps - first.velocity_mps, second.db - first.db};
}

void MarkerPair::place(const RdReading& reading)
{
    // A third placement restarts at the first slot. markers_[1] keeps its old reading, but a
    // count_ of 1 hides it from delta.
    if (count_ == 2)
        count_ = 0;
    markers_[count_++] = reading;
}

std::optional<RdDelta> MarkerPair::delta() const
{
    if (count_ < 2)
        return std::nullopt;
    return rdDifference(markers_[0], markers_[1]);
}

QString rdReadoutText(const RdReading& r)
{
    return QStringLiteral("距离 %1 m  速度 %2 m/s  %3 dB  [距离单元 %4, 多普勒行 %5]")
        .arg(r.range_m, 0, 'f', 1)
        .arg(r.velocity_mps, 0, 'f', 2)
        .arg(r.db, 0, 'f', 1)
        .arg(r.cell.rangeBin)
        .arg(r.cell.dopplerRow);
}

QString rdMarkerText(const MarkerPair& markers)
{
    if (markers.count() == 0)
        return QString();
    QString text = QStringLiteral("标记1: ") + rdReadoutText(markers.marker(0));
    // The second marker's line and the difference line appear only with two markers; one marker
    // gives a single line.
    if (const std::optional<RdDelta> d = markers.delta()) {
        text += QStringLiteral("\n标记2: ") + rdReadoutText(markers.marker(1));
        text += QStringLiteral("\nΔ距离 %1 m  Δ速度 %2 m/s  ΔdB %3 dB")
                    .arg(d->range_m, 0, 'f', 1)
                    .arg(d->velocity_mps, 0, 'f', 2)
                    .arg(d->db, 0, 'f', 1);
    }
    return text;
}

QString waveformReadoutText(int sample, double amplitude)
{
    // 'g' with precision 4 keeps four significant digits, so 0.000123456 shows as 0.0001235.
    return QStringLiteral("样点 %1  幅度 %2").arg(sample).arg(amplitude, 0, 'g', 4);
}

QString spectrumReadoutText(double timeUs, double frequencyMHz, double db)
{
    return QStringLiteral("时间 %1 us  频率 %2 MHz  %3 dB")
        .arg(timeUs, 0, 'f', 2)
        .arg(frequencyMHz, 0, 'f', 3)
        .arg(db, 0, 'f', 1);
}

QString echoReadoutText(int rangeBin, int pulse, double magnitude)
{
    // Range comes from the bin through the same conversion the RD axes use.
    return QStringLiteral("距离 %1 m  脉冲 %2  幅度 %3  [距离单元 %4]")
        .arg(rd_axes::rangeOfBin(rangeBin), 0, 'f', 1)
        .arg(pulse)
        .arg(magnitude, 0, 'g', 4)
        .arg(rangeBin);
}

QString cellReadoutText(double key, double value, double cellValue)
{
    return QStringLiteral("x %1  y %2  值 %3").arg(key, 0, 'f', 3).arg(value, 0, 'f', 3).arg(cellValue, 0, 'g', 4);
}
