#pragma once
// Transmit packages: one symbol per channel, interleaved word by word, the
// interleaved symbol repeated once per frame.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

// The first nSamples samples (at most 4096 and at most samples.size()) become
// the data words of every channel's symbol; channel k's own precoding weight
// is 0x80000. Throws std::invalid_argument for a sample count beyond those
// bounds, a channel count above 128, or (from build_tx_package) zero channels
// or frames; std::bad_alloc when the package does not fit in memory.
std::vector<std::uint32_t> generate_tx_package(const std::vector<std::complex<float>>& samples,
                                               std::size_t nSamples, std::size_t nChannels,
                                               std::size_t nFrames);

// The symbol words repeated nFrames times. Throws std::invalid_argument
// "Invalid input: empty symbol or zero frames".
std::vector<std::uint32_t> build_tx_package(const std::vector<std::uint32_t>& symbol,
                                            std::size_t nFrames);
