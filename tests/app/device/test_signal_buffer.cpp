#include "signal_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// Waits (without an event loop: the buffer needs none) until `condition`
// holds; the bound only guards against a hang.
bool waitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

SignalBuffer::Samples vectorOf(float marker, std::size_t n = 4)
{
    return SignalBuffer::Samples(n, {marker, -marker});
}

TEST(SignalBuffer, DeliversVectorsOldestFirst)
{
    SignalBuffer buffer(8);
    for (int i = 1; i <= 3; ++i)
        buffer.write(vectorOf(static_cast<float>(i)));
    for (int i = 1; i <= 3; ++i) {
        const auto v = buffer.read();
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0].real(), static_cast<float>(i));
        EXPECT_EQ(v[3].imag(), -static_cast<float>(i));
    }
    EXPECT_EQ(buffer.size(), 0u);
}

TEST(SignalBuffer, DropsOldestAtTheBoundAndCountsThem)
{
    SignalBuffer buffer(3);
    for (int i = 1; i <= 10; ++i)
        buffer.write(vectorOf(static_cast<float>(i)));
    EXPECT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer.droppedCount(), 7u);
    // The newest three survive, still in order.
    EXPECT_EQ(buffer.read()[0].real(), 8.0f);
    EXPECT_EQ(buffer.read()[0].real(), 9.0f);
    EXPECT_EQ(buffer.read()[0].real(), 10.0f);
}

TEST(SignalBuffer, MemoryStaysBoundedWhileNobodyReads)
{
    // A transmitter at full pace with nobody receiving: the queue never holds
    // more than its capacity of 1,048,576-sample vectors.
    SignalBuffer buffer;
    const SignalBuffer::Samples block(1u << 20);
    for (int i = 0; i < 50; ++i)
        buffer.write(block);
    EXPECT_EQ(buffer.size(), SignalBuffer::kDefaultCapacity);
    EXPECT_EQ(buffer.droppedCount(), 50u - SignalBuffer::kDefaultCapacity);
}

TEST(SignalBuffer, VectorsGivenBackOrDroppedAreReusedUpToTheBound)
{
    // Streaming allocates nothing per block once warm: what the reader gives
    // back and what the writer drops at the bound come back from spare()
    // with their storage; beyond kSpares they are freed, not hoarded.
    SignalBuffer buffer(2);
    EXPECT_TRUE(buffer.spare().empty());

    SignalBuffer::Samples shown = vectorOf(1.0f, 64);
    const auto* storage = shown.data();
    buffer.recycle(std::move(shown));
    SignalBuffer::Samples again = buffer.spare();
    EXPECT_EQ(again.data(), storage);
    EXPECT_EQ(buffer.spares(), 0u);

    SignalBuffer::Samples first = vectorOf(2.0f, 64);
    const auto* dropped = first.data();
    buffer.write(std::move(first));
    buffer.write(vectorOf(3.0f, 64));
    buffer.write(vectorOf(4.0f, 64));  // drops the first
    EXPECT_EQ(buffer.droppedCount(), 1u);
    EXPECT_EQ(buffer.spare().data(), dropped);
    EXPECT_EQ(buffer.read()[0].real(), 3.0f);

    for (std::size_t i = 0; i < SignalBuffer::kSpares + 3; ++i)
        buffer.recycle(vectorOf(5.0f, 64));
    buffer.recycle(SignalBuffer::Samples());  // nothing to reuse in it
    EXPECT_EQ(buffer.spares(), SignalBuffer::kSpares);
}

TEST(SignalBuffer, WaitingReaderGetsTheNextWrite)
{
    SignalBuffer buffer;
    SignalBuffer::Samples received;
    std::thread reader([&] { received = buffer.read(); });
    ASSERT_TRUE(waitFor([&] { return buffer.waitingReaders() == 1; }));
    buffer.write(vectorOf(5.0f, 7));
    reader.join();
    ASSERT_EQ(received.size(), 7u);
    EXPECT_EQ(received[0].real(), 5.0f);
}

// A reader gives up only on an empty queue, and only once its condition
// fails and it is woken; what is queued is delivered whatever the condition.
TEST(SignalBuffer, ReaderConditionEndsOnlyTheWaitForData)
{
    struct Case {
        const char* name;
        bool queued;         // a vector waits in the queue before the read
        bool stopBeforeRead; // the condition is already false when read() is called
    };
    const Case cases[] = {
        {"waiting reader woken after its condition failed", false, false},
        {"condition false before the read on an empty queue", false, true},
        {"queued data with a false condition", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignalBuffer buffer;
        if (c.queued)
            buffer.write(vectorOf(3.0f));
        std::atomic<bool> keepWaiting{!c.stopBeforeRead};
        std::atomic<bool> returned{false};
        SignalBuffer::Samples received = vectorOf(1.0f, 9);
        std::thread reader([&] {
            received = buffer.read([&] { return keepWaiting.load(); });
            returned = true;
        });
        if (!c.stopBeforeRead) {
            ASSERT_TRUE(waitFor([&] { return buffer.waitingReaders() == 1; }));
            EXPECT_FALSE(returned.load());
            keepWaiting = false;
            buffer.wakeReaders();
        }
        reader.join();
        if (c.queued) {
            ASSERT_EQ(received.size(), 4u);
            EXPECT_EQ(received[0].real(), 3.0f);
        } else {
            EXPECT_TRUE(received.empty());
        }
    }
}

}  // namespace
