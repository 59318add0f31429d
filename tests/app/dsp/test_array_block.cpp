// The pool of eight-channel blocks: bounded, and a block comes back only
// once every reader has let go of it.
#include "array_block.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(ArrayBlockPool, HandsOutAtMostItsCapacityWhileReadersHoldThem)
{
    ArrayBlockPool pool(3);
    std::vector<ArrayBlockPtr> held;
    for (int i = 0; i < 3; ++i) {
        std::shared_ptr<ArrayBlock> block = pool.acquire();
        ASSERT_TRUE(block) << i;
        held.push_back(std::move(block));
    }
    EXPECT_EQ(pool.acquire(), nullptr);
    EXPECT_EQ(pool.allocated(), 3u);
    EXPECT_EQ(pool.capacity(), 3u);
}

TEST(ArrayBlockPool, ReusesABlockAndItsStorageOnceTheLastReaderLetsGo)
{
    ArrayBlockPool pool(2);
    std::shared_ptr<ArrayBlock> first = pool.acquire();
    first->cs16[3].assign(1000, 7);
    const std::int16_t* storage = first->cs16[3].data();
    ArrayBlockPtr readerA = first;
    ArrayBlockPtr readerB = first;
    first.reset();
    ArrayBlockPtr other = pool.acquire();  // the second block
    ASSERT_TRUE(other);

    // Released by one reader on this thread and the other on another: only
    // then is it free again.
    readerA.reset();
    EXPECT_EQ(pool.acquire(), nullptr);
    std::thread([r = std::move(readerB)]() mutable { r.reset(); }).join();
    std::shared_ptr<ArrayBlock> again = pool.acquire();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->cs16[3].data(), storage);
    EXPECT_EQ(pool.allocated(), 2u);
}
