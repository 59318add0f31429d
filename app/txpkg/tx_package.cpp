#include "tx_package.h"

#include "nr_numerology.h"
#include "sample_word.h"

#include <new>
#include <stdexcept>
#include <string>

namespace {

constexpr std::size_t kMaxChannels = 128;  // width of the precoding weight blocks
constexpr std::uint32_t kOwnWeight = 0x80000u;

}  // namespace

std::vector<std::uint32_t> build_tx_package(const std::vector<std::uint32_t>& symbol,
                                            std::size_t nFrames)
{
    if (symbol.empty() || nFrames == 0)
        throw std::invalid_argument("Invalid input: empty symbol or zero frames");
    if (nFrames > symbol.max_size() / symbol.size())
        throw std::bad_alloc();
    std::vector<std::uint32_t> package;
    package.reserve(nFrames * symbol.size());
    for (std::size_t f = 0; f < nFrames; ++f)
        package.insert(package.end(), symbol.begin(), symbol.end());
    return package;
}

std::vector<std::uint32_t> generate_tx_package(const std::vector<std::complex<float>>& samples,
                                               std::size_t nSamples, std::size_t nChannels,
                                               std::size_t nFrames)
{
    if (nSamples > static_cast<std::size_t>(NUM_DATASIZE_PER_SYMBOL) || nSamples > samples.size())
        throw std::invalid_argument("Invalid input: sample count " + std::to_string(nSamples) +
                                    " exceeds 4096 or the " + std::to_string(samples.size()) +
                                    " samples given");
    if (nChannels > kMaxChannels)
        throw std::invalid_argument("Invalid input: channel count " + std::to_string(nChannels) +
                                    " exceeds 128");

    NRNumerology::Symbol symbol;
    const NRNumerology::Count count;
    for (std::size_t i = 0; i < nSamples; ++i)
        symbol.data.samples[i] = sample_word::pack(samples[i]);

    std::vector<NRNumerology::Words> perChannel(nChannels);
    for (std::size_t k = 0; k < nChannels; ++k) {
        for (std::size_t q = 0; q < nChannels; ++q) {
            symbol.precoding.txWeights[q] = q == k ? kOwnWeight : 0u;
            symbol.precoding.rxWeights[q] = q == k ? kOwnWeight : 0u;
        }
        perChannel[k].reserve(NUM_POINTS_PER_SYMBOL);
        symbol.write(perChannel[k], count);
    }

    std::vector<std::uint32_t> interleaved(NUM_POINTS_PER_SYMBOL * nChannels);
    for (std::size_t m = 0; m < nChannels; ++m) {
        const auto& s = perChannel[m];
        for (std::size_t w = 0; w < static_cast<std::size_t>(NUM_POINTS_PER_SYMBOL); ++w)
            interleaved[w * nChannels + m] = s[w];
    }
    return build_tx_package(interleaved, nFrames);
}
