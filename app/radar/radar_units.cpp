/*
 * Converts between map cells and physical units: range bins to metres, Doppler rows to hertz and
 * radial velocity, and the inverses, all from the constants in radar_units.h.
 */
#include "radar_units.h"

namespace radar {

double rangeBinToMetres(double bin) { return bin * metresPerRangeBin(); }

// Row 130, for example, is (130 - 128) * 7500 / 256 ≈ 58.6 Hz.
double dopplerRowToHertz(double row) { return (row - kZeroDopplerRow) * hertzPerDopplerRow(); }

double dopplerToVelocity(double dopplerHz, double carrierHz)
{
    // At the 2.6 GHz default carrier, 58.6 Hz gives about 3.38 m/s.
    return dopplerHz * kSpeedOfLight / (2.0 * carrierHz);
}

double dopplerRowToVelocity(double row, double carrierHz)
{
    return dopplerToVelocity(dopplerRowToHertz(row), carrierHz);
}

double velocityToDoppler(double velocityMps, double carrierHz)
{
    return velocityMps * 2.0 * carrierHz / kSpeedOfLight;
}

double metresToRangeBin(double metres) { return metres / metresPerRangeBin(); }

double velocityToDopplerRow(double velocityMps, double carrierHz)
{
    return kZeroDopplerRow + velocityToDoppler(velocityMps, carrierHz) / hertzPerDopplerRow();
}

}  // namespace radar
