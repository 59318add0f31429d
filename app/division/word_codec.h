#pragma once
// Marked 32-bit words in memory: packing channels into them and decoding
// them back.

#include <QVector>

#include <complex>
#include <cstdint>
#include <vector>

// For each whole block of S instants: 32 copies of `marker`, then for every
// instant the words of channels 0..C-1, I = round(re * 32767) in bits 15-0,
// Q = round(im * 32767) in bits 31-16. The block count is taken from the
// shortest channel (trailing samples are dropped). Empty, with a line on
// standard error, when the matrix does not hold exactly C channels, or C or S
// is 0.
std::vector<std::uint32_t> pack_data(const std::vector<std::vector<std::complex<float>>>& channels,
                                     std::uint32_t marker, std::uint64_t samplesPerBlock,
                                     std::uint64_t channelCount);

// Decodes up to B blocks of S instants of C channels: a block follows the 4th
// match of an 8-word window of `marker` words. A window that matches is
// consumed whole, so the 32-word header written by pack_data makes exactly
// four matches and the block starts right after it. Samples are the 16-bit
// integers unscaled (real from bits 15-0). Stops with "剩余数据不足，停止提取。"
// on standard error when a block would run past the words.
QVector<QVector<std::complex<float>>> extract_data(const QVector<unsigned int>& words,
                                                    std::uint32_t marker, std::uint64_t blocks,
                                                    std::uint64_t samplesPerBlock,
                                                    std::uint64_t channelCount);
