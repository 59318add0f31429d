#include "tx_package.h"

#include "nr_numerology.h"
#include "sample_word.h"

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>

namespace {

constexpr std::size_t kMaxChannels = 128;  // width of the precoding weight blocks
constexpr std::uint32_t kOwnWeight = 0x80000u;

static_assert(offsetof(NRNumerology::Symbol, precoding) + offsetof(NRNumerology::Precoding, txWeights) ==
                  NRNumerology::kTxWeightOffset * sizeof(NRNumerology::Word),
              "transmit weights where readers look for them");
static_assert(offsetof(NRNumerology::Symbol, precoding) + offsetof(NRNumerology::Precoding, rxWeights) ==
                  NRNumerology::kRxWeightOffset * sizeof(NRNumerology::Word),
              "receive weights where readers look for them");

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
    NRNumerology::Words common;
    common.reserve(NUM_POINTS_PER_SYMBOL);
    symbol.write(common, count);

    // Channel m's symbol is the common one (all weights zero) with its own
    // transmit and receive weight set, so the interleaved symbol is each
    // common word repeated once per channel and then the 2 x nChannels own
    // weights. Writing out a whole symbol per channel and gathering them
    // word by word took most of a package's time and 20 KB a channel.
    std::vector<std::uint32_t> interleaved;
    interleaved.reserve(NUM_POINTS_PER_SYMBOL * nChannels);
    for (std::size_t w = 0; w < static_cast<std::size_t>(NUM_POINTS_PER_SYMBOL); ++w)
        interleaved.insert(interleaved.end(), nChannels, common[w]);
    for (std::size_t m = 0; m < nChannels; ++m) {
        interleaved[(NRNumerology::kTxWeightOffset + m) * nChannels + m] = kOwnWeight;
        interleaved[(NRNumerology::kRxWeightOffset + m) * nChannels + m] = kOwnWeight;
    }
    return build_tx_package(interleaved, nFrames);
}
