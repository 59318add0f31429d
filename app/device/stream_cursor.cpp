/*
 * Tracks where a repeatedly sent transmit buffer stands and converts interleaved 16-bit board
 * values into complex samples.
 */
#include "stream_cursor.h"

#include <algorithm>

std::size_t TxCursor::nextCount(std::size_t bufferSize)
{
    if (position >= bufferSize)
        position = 0;
    return std::min(bufferSize - position, XDMA_FFTPOINT_PERCHIRP);
}

void TxCursor::advance(std::size_t taken, std::size_t bufferSize)
{
    position += taken;
    if (position >= bufferSize)
        position = 0;
}

void convertBoardBlock(const std::vector<int16_t>& values, std::vector<std::complex<float>>& block,
                       std::size_t blockLength)
{
    if (block.size() != blockLength)
        block.resize(blockLength);
    // Nine values with blockLength 8 give 4 samples; the odd ninth value is ignored and
    // block[4..7] keep their old contents.
    const std::size_t n = std::min(values.size() / 2, blockLength);
    for (std::size_t i = 0; i < n; ++i)
        block[i] = {static_cast<float>(values[2 * i]), static_cast<float>(values[2 * i + 1])};
}
