#pragma once
// The eight channels of one transmit write: the same train on every
// channel, each multiplied by its own factor (transmit_steering.h makes
// them). Kept apart from the worker's thread so it can be checked alone.
//
// A channel whose factor is exactly 1 reads the train itself, so an
// unsteered transmission sends the very samples it always did and costs
// nothing more; the others are multiplied into per-channel scratch.

#include "zelt_constants.h"

#include <array>
#include <complex>
#include <cstddef>
#include <vector>

using TxChannelFactors = std::array<std::complex<float>, NUM_CHANNELS>;

// All ones.
TxChannelFactors unitTxFactors();
bool isUnit(const TxChannelFactors& factors);

class TxChannelWeighting {
public:
    // `n` samples of the train from `samples`; fills `pointers` with where
    // each channel's samples are, valid until the next call.
    void prepare(const std::complex<float>* samples, std::size_t n, const TxChannelFactors& factors,
                 const void* (&pointers)[NUM_CHANNELS]);

private:
    std::array<std::vector<std::complex<float>>, NUM_CHANNELS> scratch;
};
