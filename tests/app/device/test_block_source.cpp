#include "block_source.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace {

using Samples = std::vector<std::complex<float>>;

// A source that only offers what a test gives it.
class OfferingSource : public BlockSource {
public:
    OfferingSource() : BlockSource(QStringLiteral("test")) {}
    bool launch(QString&) override { return true; }
    void startSend(const Samples&) override {}
    void stopSend() override {}
    void startReceive() override {}
    void stopReceive() override {}
    void stopThreads() override {}
    using BlockSource::offerBlock;
};

Samples blockOf(float marker) { return Samples(1024, {marker, -marker}); }

TEST(BlockSourceMailbox, TheReceiverTakesTheNewestBlockAndIsToldOnceUntilItDoes)
{
    OfferingSource source;
    int notices = 0;
    QObject::connect(&source, &BlockSource::blockWaiting, [&] { ++notices; });
    Samples into;
    EXPECT_FALSE(source.takeNewestBlock(into));

    source.offerBlock(blockOf(1.0f));
    source.offerBlock(blockOf(2.0f));  // replaces the one not taken
    EXPECT_EQ(notices, 1);
    ASSERT_TRUE(source.takeNewestBlock(into));
    ASSERT_EQ(into.size(), 1024u);
    EXPECT_EQ(into[0].real(), 2.0f);
    EXPECT_FALSE(source.takeNewestBlock(into));
    EXPECT_EQ(into[0].real(), 2.0f);

    source.offerBlock(blockOf(3.0f));
    EXPECT_EQ(notices, 2);
    // A receiver that lets a block go is told of the next one.
    source.dropNewestBlock();
    EXPECT_FALSE(source.takeNewestBlock(into));
    source.offerBlock(blockOf(4.0f));
    EXPECT_EQ(notices, 3);
}

TEST(BlockSourceMailbox, StorageGoesRoundWithoutFreshAllocations)
{
    // The receiver's old block becomes the mailbox's storage: block after
    // block, the same two buffers are used.
    OfferingSource source;
    Samples held = blockOf(0.0f);
    source.offerBlock(blockOf(1.0f));
    ASSERT_TRUE(source.takeNewestBlock(held));
    const auto* a = held.data();
    source.offerBlock(blockOf(2.0f));
    ASSERT_TRUE(source.takeNewestBlock(held));
    const auto* b = held.data();
    EXPECT_NE(a, b);
    for (float k = 3.0f; k < 7.0f; k += 1.0f) {
        source.offerBlock(blockOf(k));
        ASSERT_TRUE(source.takeNewestBlock(held));
        EXPECT_EQ(held[0].real(), k);
        EXPECT_TRUE(held.data() == a || held.data() == b);
    }
}

}  // namespace
