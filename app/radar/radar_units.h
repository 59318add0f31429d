#pragma once
// Physical units of the range-Doppler map: the one place where cells become
// metres and metres per second.
//
// Range bin k is k samples behind the direct path the chain synchronises on,
// so ranges are relative to the direct path: k * c / (2 * 30.72 MHz), about
// 4.8794 m a bin. Doppler row r (row 128 is zero Doppler after the half swap)
// is (r - 128) * 7500 / 256 Hz, and the radial velocity is f_d * c / (2 f_c),
// positive for an approaching target. Fractional cells convert the same way.

namespace radar {

constexpr double kSpeedOfLight = 299792458.0;  // m/s
constexpr double kSampleRateHz = 30.72e6;
constexpr int kPulseInterval = 4096;  // samples between pulses
constexpr double kPulseRepetitionHz = kSampleRateHz / kPulseInterval;  // 7500 Hz
constexpr int kRangeBins = 128;
constexpr int kDopplerRows = 256;
constexpr int kZeroDopplerRow = kDopplerRows / 2;
constexpr double kDefaultCarrierHz = 2600e6;

constexpr double metresPerRangeBin() { return kSpeedOfLight / (2.0 * kSampleRateHz); }
constexpr double hertzPerDopplerRow() { return kPulseRepetitionHz / kDopplerRows; }

double rangeBinToMetres(double bin);
double dopplerRowToHertz(double row);
double dopplerToVelocity(double dopplerHz, double carrierHz);
double dopplerRowToVelocity(double row, double carrierHz);
// The inverses, for scenes, checks and drawing physical values on the map.
double velocityToDoppler(double velocityMps, double carrierHz);
double metresToRangeBin(double metres);
double velocityToDopplerRow(double velocityMps, double carrierHz);

}  // namespace radar
