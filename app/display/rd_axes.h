#pragma once
// Where the cells of "RD图", "step1" and "step2" sit on their axes: the one
// mapping the plots, their labels and the cursor readout share, so that what
// the axes say and what the readout reports cannot drift apart. Qt-free and
// header-only so any layer may use it.
//
// Every mapping is linear (coordinate = origin + step × cell), including
// velocity, which is proportional to Doppler. Range bins count from the
// direct path; row 128 is zero Doppler; velocity is positive approaching.
// Labels are UTF-8.

#include "radar_units.h"

namespace rd_axes {

enum class AxisUnits { Cells, Physical };

// A frame made before any carrier was known (an empty one) carries 0; its
// velocities are drawn for the default carrier rather than as infinities.
inline double usableCarrier(double carrierHz)
{
    return carrierHz > 0.0 ? carrierHz : radar::kDefaultCarrierHz;
}

inline double rangeOfBin(double bin) { return bin * radar::metresPerRangeBin(); }
inline double binOfRange(double metres) { return metres / radar::metresPerRangeBin(); }

inline double metresPerSecondPerRow(double carrierHz)
{
    return radar::hertzPerDopplerRow() * radar::kSpeedOfLight / (2.0 * usableCarrier(carrierHz));
}
inline double velocityOfRow(double row, double carrierHz)
{
    return (row - radar::kZeroDopplerRow) * metresPerSecondPerRow(carrierHz);
}
inline double rowOfVelocity(double velocityMps, double carrierHz)
{
    return radar::kZeroDopplerRow + velocityMps / metresPerSecondPerRow(carrierHz);
}

constexpr const char* kRangeMetresLabel = "距离 (m)";
constexpr const char* kRangeBinLabel = "距离单元";
constexpr const char* kVelocityLabel = "径向速度 (m/s)";
constexpr const char* kDopplerRowLabel = "多普勒单元";
constexpr const char* kPulseLabel = "脉冲序号";

// One axis of a view: cell c sits at origin + step × c.
struct AxisMapping {
    double origin = 0.0;
    double step = 1.0;
    const char* label = "";

    double coordinateOf(double cell) const { return origin + step * cell; }
    double cellOf(double coordinate) const { return (coordinate - origin) / step; }
};

// The range axis of all three views (their key axis).
inline AxisMapping rangeAxis(AxisUnits units)
{
    if (units == AxisUnits::Physical)
        return {0.0, radar::metresPerRangeBin(), kRangeMetresLabel};
    return {0.0, 1.0, kRangeBinLabel};
}

// The Doppler axis of "RD图" (its value axis).
inline AxisMapping dopplerAxis(AxisUnits units, double carrierHz)
{
    if (units == AxisUnits::Physical) {
        const double step = metresPerSecondPerRow(carrierHz);
        return {-radar::kZeroDopplerRow * step, step, kVelocityLabel};
    }
    return {0.0, 1.0, kDopplerRowLabel};
}

// The pulse axis of the echo views (their value axis): pulses are counted
// in either unit mode.
inline AxisMapping pulseAxis(AxisUnits)
{
    return {0.0, 1.0, kPulseLabel};
}

}  // namespace rd_axes
