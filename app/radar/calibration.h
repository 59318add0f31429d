#pragma once
// Channel calibration of the array: the complex gain of every channel
// relative to channel 0, how it is measured from the direct path, how it is
// removed, and what is left after removing it.
//
// The direct path (on the board, the coupling network switched in as the
// calibration source) reaches every receive channel with the same delay and
// phase, so the snapshots y_n of the eight channels at the direct-path cell
// follow y_n = g s_n + noise: one signal s_n, scaled by each channel's gain
// g_c. The gains are measured as the dominant eigenvector of the channels'
// sample covariance (1/N) sum_n y_n y_n^H, scaled so that channel 0 is 1.
// That is the least-squares rank-one fit of the snapshots (their leading
// singular vector) and the maximum-likelihood estimate for white noise of
// equal power on every channel; it treats all channels alike, where dividing
// by channel 0's samples would carry channel 0's noise into every gain and
// bias the magnitudes low by the noise-to-signal ratio. It needs no
// knowledge of s_n (the direct path's samples, or the same cell on every
// pulse) and works for N = 1, though the accuracy grows with N: for a
// per-channel SNR rho the phase error is about 1 / sqrt(2 N rho) radians.
//
// Transmit channels are measured the same way: with transmit channel t
// alone on, the receive channel's direct-path samples are z_t[n] = h_t s_n,
// one row per transmit channel, so the transmit gains h_t / h_0 are the
// dominant eigenvector of those rows' covariance. That asks for the same
// s_n on every transmission (the same train, the same synchronisation);
// a board whose phase restarts at random on each transmission cannot be
// measured this way.
//
// Thread rules: plain values and pure functions.

#include "array_model.h"

#include <array>
#include <chrono>
#include <complex>
#include <string>
#include <vector>

struct ChannelCalibration {
    // Per channel, relative to channel 0 (whose entries are 0): the
    // magnitude in dB (20 lg |g|) and the phase in degrees of its gain.
    std::array<double, NUM_CHANNELS> gainDb{};
    std::array<double, NUM_CHANNELS> phaseDeg{};
    double centreFrequencyHz = 0.0;  // carrier the measurement was made at
    std::chrono::system_clock::time_point made{};

    // The calibration that changes nothing.
    static ChannelCalibration identity(double centreFrequencyHz = 0.0);
    // From complex gains, divided by gains[0] (which must not be zero).
    static ChannelCalibration fromGains(const array_model::Weights& gains, double centreFrequencyHz,
                                        std::chrono::system_clock::time_point made);

    std::complex<double> gain(int channel) const;
    array_model::Weights gains() const;
    // 1 / gain of each channel: multiplying a snapshot by them removes the
    // channels' errors.
    std::array<std::complex<float>, NUM_CHANNELS> corrections() const;
};

// Empty when the calibration can be applied, else one line saying what is
// wrong (a value that is not finite, a gain beyond +-40 dB, channel 0 not
// the reference).
std::string validateCalibration(const ChannelCalibration& calibration);

// Divides each channel by its gain.
void applyCalibration(const std::array<std::complex<float>, NUM_CHANNELS>& corrections, ChannelSnapshot& snapshot);
void applyCalibration(const ChannelCalibration& calibration, ChannelSnapshot& snapshot);

// Complex gains relative to row 0 from the snapshots of `rows` signals (the
// eight receive channels, or the eight transmit channels each measured
// alone), given as rows of equal length: rows[r][n], at most eight rows.
// Rows beyond the given ones keep gain 0.
struct GainEstimate {
    array_model::Weights gains{};
    // The per-channel SNR the eigenvalues show: the dominant one over the
    // mean of the others, less one, over the number of rows. NaN with fewer
    // snapshots than rows (the others are then zero).
    double snrDb = 0.0;
    double misfit = 0.0;  // power outside the rank-one fit over all power (0 for a perfect fit)
    std::string error;    // empty when the gains are usable
};
GainEstimate estimateGains(const std::vector<std::vector<std::complex<float>>>& rows);

// Receive gains from snapshots of the eight channels at the direct-path cell.
ChannelCalibration estimateReceiveCalibration(const std::vector<ChannelSnapshot>& snapshots,
                                              double centreFrequencyHz,
                                              std::chrono::system_clock::time_point made,
                                              GainEstimate* details = nullptr);
// Transmit gains from one receive channel's direct-path samples, one vector
// per transmit channel transmitting alone (equal lengths, at least 1).
ChannelCalibration estimateTransmitCalibration(const std::array<std::vector<std::complex<float>>, NUM_CHANNELS>& perTransmitChannel,
                                               double centreFrequencyHz,
                                               std::chrono::system_clock::time_point made,
                                               GainEstimate* details = nullptr);

// How far one calibration lies from another, channel by channel: gain in dB
// and phase in degrees (wrapped to -180 ... 180) of measured / reference,
// and their RMS over channels 1 to 7 (channel 0 is the reference of both
// and differs by nothing by construction).
struct CalibrationResidual {
    std::array<double, NUM_CHANNELS> gainDb{};
    std::array<double, NUM_CHANNELS> phaseDeg{};
    double gainRmsDb = 0.0;
    double phaseRmsDeg = 0.0;
    std::string error;  // residualAfterCorrection: why nothing could be measured
};
CalibrationResidual compareCalibrations(const ChannelCalibration& measured, const ChannelCalibration& reference);

// The residual after correction: the snapshots corrected by `applied` and
// measured again. Applied to a later block of the direct path it shows what
// the calibration leaves; applied to the block it was measured from, the
// measurement's own consistency (near zero). Snapshots the estimate refuses
// give zeros and the reason in `error`.
CalibrationResidual residualAfterCorrection(const ChannelCalibration& applied,
                                            const std::vector<ChannelSnapshot>& snapshots);
