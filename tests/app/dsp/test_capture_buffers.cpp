#include "capture_buffers.h"

#include "zelt_constants.h"

#include <gtest/gtest.h>

// Nothing is allocated until the loader asks; then every array has its full
// size, zeroed, and asking again keeps what was written.
TEST(CaptureBuffers, AllocatedAtFirstUseAtFullSizeAndOnlyOnce)
{
    CaptureBuffers buffers;
    EXPECT_FALSE(buffers.isAllocated());
    EXPECT_TRUE(buffers.words.isEmpty());
    EXPECT_TRUE(buffers.channelReal.isEmpty());

    buffers.ensureAllocated();
    ASSERT_TRUE(buffers.isAllocated());
    EXPECT_EQ(buffers.words.size(), RX_BUFFER_SIZE);
    ASSERT_EQ(buffers.channelReal.size(), NUM_CHANNELS);
    ASSERT_EQ(buffers.channelIq.size(), NUM_CHANNELS);
    for (int c = 0; c < NUM_CHANNELS; ++c) {
        EXPECT_EQ(buffers.channelReal[c].size(), CHANNEL_DATA_SIZE);
        EXPECT_EQ(buffers.channelIq[c].size(), CHANNEL_DATA_SIZE);
    }
    EXPECT_EQ(buffers.words.last(), 0u);
    EXPECT_EQ(buffers.channelReal[7].last(), 0.0);

    buffers.words[5] = 42u;
    buffers.ensureAllocated();
    EXPECT_EQ(buffers.words[5], 42u);
}
