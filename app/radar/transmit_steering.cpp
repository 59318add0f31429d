#include "transmit_steering.h"

namespace {
array_model::Weights unitGains()
{
    array_model::Weights g;
    g.fill(array_model::cd(1.0, 0.0));
    return g;
}
}  // namespace

TransmitChannelWeights transmitChannelWeights(double azimuthDeg, double spacing)
{
    return transmitChannelWeights(azimuthDeg, spacing, unitGains());
}

TransmitChannelWeights transmitChannelWeights(double azimuthDeg, double spacing, const array_model::Weights& txGains)
{
    const array_model::Weights w = array_model::transmitWeights(azimuthDeg, spacing, txGains);
    TransmitChannelWeights out;
    for (int t = 0; t < NUM_CHANNELS; ++t) {
        const array_model::cd f = w[static_cast<std::size_t>(t)] * static_cast<double>(NUM_CHANNELS);
        // 1/8 times 8 is exact, but a phase of zero comes back as cos 0 = 1
        // and sin 0 = +-0; a signed zero must not make a broadside channel
        // differ from an unsteered one.
        out[static_cast<std::size_t>(t)] = std::complex<float>(static_cast<float>(f.real()) + 0.0f,
                                                               static_cast<float>(f.imag()) + 0.0f);
    }
    return out;
}

array_model::Weights arrayWeights(const TransmitChannelWeights& factors)
{
    array_model::Weights w;
    for (int t = 0; t < NUM_CHANNELS; ++t)
        w[static_cast<std::size_t>(t)] =
            array_model::cd(factors[static_cast<std::size_t>(t)]) / static_cast<double>(NUM_CHANNELS);
    return w;
}
