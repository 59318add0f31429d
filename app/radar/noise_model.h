#pragma once
// How white receiver noise looks on the chain's map. The two-pulse canceller
// and the Doppler window shape its level across Doppler rows (deep near zero
// Doppler, highest at the band edges); the matched filter correlates
// neighbouring range bins and the window neighbouring Doppler rows. A
// detector that takes the training cells as independent and equally noisy
// would set its thresholds too low, so it divides each cell by its row's
// level and counts the training cells as fewer independent ones.
//
// Derived once from the waveform the operator transmits (the standard chirp,
// -10 MHz to +10 MHz over 256 samples) and the chain's fixed geometry. Pure;
// any thread.

#include <vector>

struct MapNoiseModel {
    std::vector<double> rowLevel;            // 256 values, mean 1: expected noise power per Doppler row
    std::vector<double> rangeCorrelation;    // squared magnitude of the correlation at range lags 0, 1, ...
    std::vector<double> dopplerCorrelation;  // the same at Doppler lags 0, 1, ... (averaged over rows)

    static const MapNoiseModel& chain();

    // Squared correlation of the powers of two cells that many bins and rows
    // apart; 0 beyond the lags held.
    double powerCorrelation(int rangeLag, int dopplerLag) const;
};

// N^2 / (sum of the power correlations over all pairs): the number of
// independent cells whose mean varies as much as the mean of these cells.
// Cells are (range, Doppler) offsets.
double effectiveIndependentCells(const std::vector<std::pair<int, int>>& cells, const MapNoiseModel& model);
