#pragma once
// Per-channel factors of the transmitted train that steer the transmit beam.
//
// Every transmit channel sends the same train, multiplied by its factor:
// eight times the steering weight of array_model.h (divided by the channel's
// measured gain where a transmit calibration is known), so each channel keeps
// the magnitude it had without steering and only its phase turns. At
// broadside with unit gains every factor is exactly 1, so the train leaves
// bit for bit as it did before steering existed.
//
// Thread rules: plain functions.

#include "array_model.h"

#include <array>
#include <complex>

using TransmitChannelWeights = std::array<std::complex<float>, NUM_CHANNELS>;

// Unit gains: plain steering.
TransmitChannelWeights transmitChannelWeights(double azimuthDeg, double spacing = array_model::kDefaultSpacing);
TransmitChannelWeights transmitChannelWeights(double azimuthDeg, double spacing, const array_model::Weights& txGains);

// Back to the array model's weights (the factors over eight), for charts.
array_model::Weights arrayWeights(const TransmitChannelWeights& factors);
