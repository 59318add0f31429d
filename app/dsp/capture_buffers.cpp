/*
 * Allocates the capture word buffer and the per-channel real and complex arrays on the first call.
 * Later calls return at once, because the word buffer is then non-empty.
 */
#include "capture_buffers.h"

#include "zelt_constants.h"

void CaptureBuffers::ensureAllocated()
{
    if (isAllocated())
        return;
    // Sized by construction, which zeroes each buffer in one pass.
    words = QVector<unsigned int>(static_cast<int>(RX_BUFFER_SIZE));
    channelReal = QVector<QVector<double> >(NUM_CHANNELS);
    channelIq = QVector<QVector<std::complex<float> > >(NUM_CHANNELS);
    for (int c = 0; c < NUM_CHANNELS; ++c) {
        channelReal[c] = QVector<double>(CHANNEL_DATA_SIZE);
        channelIq[c] = QVector<std::complex<float> >(CHANNEL_DATA_SIZE);
    }
}
