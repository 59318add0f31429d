/*
 * Builds and applies per-channel transmit factors. prepare points each channel whose factor is
 * exactly 1+0i at the caller's samples and multiplies every other channel into its own scratch
 * vector.
 */
#include "channel_weights.h"

TxChannelFactors unitTxFactors()
{
    TxChannelFactors f;
    f.fill(std::complex<float>(1.0f, 0.0f));
    return f;
}

bool isUnit(const TxChannelFactors& factors)
{
    for (const std::complex<float>& f : factors)
        if (f != std::complex<float>(1.0f, 0.0f))
            return false;
    return true;
}

void TxChannelWeighting::prepare(const std::complex<float>* samples, std::size_t n, const TxChannelFactors& factors,
                                 const void* (&pointers)[NUM_CHANNELS])
{
    for (int c = 0; c < NUM_CHANNELS; ++c) {
        const std::complex<float> f = factors[static_cast<std::size_t>(c)];
        if (f == std::complex<float>(1.0f, 0.0f)) {
            pointers[c] = samples;
            continue;
        }
        std::vector<std::complex<float>>& out = scratch[static_cast<std::size_t>(c)];
        // Scratch only grows, so after a write of n samples, writes of n or fewer allocate nothing
        // more.
        if (out.size() < n)
            out.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = samples[i] * f;
        pointers[c] = out.data();
    }
}
