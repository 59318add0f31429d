/*
 * Turns per-channel complex samples into a flat stream of 32-bit words in marked blocks, and scans
 * such a stream back into channels. pack_data writes each block as a run of marker words followed
 * by the samples interleaved instant by instant, channel 0 first within each instant. extract_data
 * slides an 8-word window looking for marker runs and, after the fourth matching window, reads one
 * block with the same interleaving. Sample conversion in both directions goes through sample_word.
 */
#include "word_codec.h"

#include "sample_word.h"

#include <algorithm>
#include <iostream>

namespace {

// 32 equals kWindowWords × kMatchesPerBlock, so a header written by pack_data is consumed by
// extract_data as exactly four matching windows.
constexpr std::uint64_t kHeaderWords = 32;
constexpr std::uint64_t kWindowWords = 8;
constexpr unsigned kMatchesPerBlock = 4;

}  // namespace

std::vector<std::uint32_t> pack_data(const std::vector<std::vector<std::complex<float>>>& channels,
                                     std::uint32_t marker, std::uint64_t samplesPerBlock,
                                     std::uint64_t channelCount)
{
    if (channels.size() != channelCount) {
        std::cerr << "通道数量不一致！" << std::endl;
        return {};
    }
    if (channelCount == 0 || samplesPerBlock == 0) {
        std::cerr << "pack_data: channel count and samples per block must be positive" << std::endl;
        return {};
    }
    // Channels of unequal length would otherwise be read past their end.
    std::uint64_t shortest = channels[0].size();
    for (const auto& ch : channels)
        shortest = std::min<std::uint64_t>(shortest, ch.size());
    // Example: a shortest channel of 1000 samples with S = 256 gives 3 blocks, and the last 232
    // samples of that channel are dropped.
    const std::uint64_t blocks = shortest / samplesPerBlock;

    std::vector<std::uint32_t> words;
    // Each block takes 32 header words plus S × C sample words; with S = 256 and C = 2 that is 544
    // words per block.
    words.reserve(blocks * (kHeaderWords + samplesPerBlock * channelCount));
    for (std::uint64_t b = 0; b < blocks; ++b) {
        words.insert(words.end(), kHeaderWords, marker);
        const std::uint64_t first = b * samplesPerBlock;
        for (std::uint64_t k = 0; k < samplesPerBlock; ++k)
            for (std::uint64_t c = 0; c < channelCount; ++c)
                words.push_back(sample_word::pack(channels[c][first + k]));
    }
    return words;
}

QVector<QVector<std::complex<float>>> extract_data(const QVector<unsigned int>& words,
                                                    std::uint32_t marker, std::uint64_t blocks,
                                                    std::uint64_t samplesPerBlock,
                                                    std::uint64_t channelCount)
{
    QVector<QVector<std::complex<float>>> result(static_cast<int>(channelCount));
    if (channelCount == 0 || samplesPerBlock == 0 || blocks == 0)
        return result;
    // wanted counts samples per channel. Every block appends S samples to each channel, so
    // checking channel 0 alone is enough to stop.
    const std::uint64_t wanted = blocks * samplesPerBlock;
    for (auto& ch : result)
        ch.reserve(static_cast<int>(std::min<std::uint64_t>(wanted, static_cast<std::uint64_t>(words.size()))));

    const std::uint64_t size = static_cast<std::uint64_t>(words.size());
    const std::uint64_t blockWords = samplesPerBlock * channelCount;
    unsigned matches = 0;
    std::uint64_t j = 0;
    while (j + kWindowWords <= size && static_cast<std::uint64_t>(result[0].size()) < wanted) {
        const auto begin = words.constBegin() + static_cast<int>(j);
        // A window that fails advances by a single word, so a header starting at any position is
        // found.
        if (!std::all_of(begin, begin + kWindowWords, [&](unsigned w) { return w == marker; })) {
            ++j;
            continue;
        }
        j += kWindowWords;
        // matches is not reset by a failing window, so any four matching windows since the last
        // block start the next one, whether adjacent or not.
        if (++matches < kMatchesPerBlock)
            continue;
        matches = 0;
        // j never exceeds size at this point, so size - j cannot wrap; the comparison also avoids
        // computing j + blockWords.
        if (blockWords > size - j) {
            std::cerr << "剩余数据不足，停止提取。" << std::endl;
            break;
        }
        // Word of instant k, channel c: with C = 3, instant 1 of channel 2 is at j + 5.
        for (std::uint64_t k = 0; k < samplesPerBlock; ++k)
            for (std::uint64_t c = 0; c < channelCount; ++c)
                result[static_cast<int>(c)].append(
                    sample_word::unpack(words[static_cast<int>(j + k * channelCount + c)]));
        j += blockWords;
    }
    return result;
}
