#pragma once
// One received block of every receive channel, and the pool its storage is
// reused from.
//
// A block is filled by one thread and then handed on as ArrayBlockPtr (a
// pointer to const): every reader sees the same samples and nobody changes
// them any more, so a block crosses threads in queued signals without being
// copied. The pool gets its storage back when the last reader lets go, so
// a board streaming 32 MiB per block allocates a fixed number of blocks
// whatever the readers do.

#include "zelt_constants.h"

#include <array>
#include <atomic>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct ArrayBlock {
    // A board's block: channel c's interleaved 16-bit I/Q values (two per
    // sample), as the board delivers them. Empty for recorded blocks.
    std::array<std::vector<std::int16_t>, NUM_CHANNELS> cs16;
    // A recorded block: channel c's complex samples. Empty for a board's.
    std::array<std::vector<std::complex<float>>, NUM_CHANNELS> cf32;
    // The channel the views show (the operator's choice when the block began).
    int selected = 0;
    // Blocks the source completed up to this one, counting from 1 and
    // counting the ones it dropped, so a reader that sees serials jump knows
    // how many sample periods passed.
    std::uint64_t serial = 0;

    bool isCs16() const { return !cs16[0].empty(); }
};

using ArrayBlockPtr = std::shared_ptr<const ArrayBlock>;

// At most `capacity` blocks, handed out again once nobody but the pool holds
// them. Used by one thread (the one filling blocks); the readers only drop
// their pointers, from any thread.
//
// A handed-out block returns to its slot through the pointer's deleter,
// which runs where the last reader lets go: its release store of `held`
// and the acquire load in acquire() order every reader's reads before the
// filler's next writes (a plain use count and a fence would too, but a
// race detector cannot follow a fence).
class ArrayBlockPool {
public:
    explicit ArrayBlockPool(std::size_t capacity) : slots_(capacity) {}

    // A block no reader holds (its previous contents still there, its
    // vectors' storage kept), or a new one while fewer than `capacity`
    // exist; null when every block is held.
    std::shared_ptr<ArrayBlock> acquire()
    {
        for (std::shared_ptr<Slot>& slot : slots_) {
            if (!slot) {
                slot = std::make_shared<Slot>();
                allocated_.fetch_add(1, std::memory_order_relaxed);
            } else if (slot->held.load(std::memory_order_acquire)) {
                continue;
            }
            slot->held.store(true, std::memory_order_relaxed);
            // The deleter keeps the slot alive should the pool go first.
            return std::shared_ptr<ArrayBlock>(&slot->block, [keep = slot](ArrayBlock*) {
                keep->held.store(false, std::memory_order_release);
            });
        }
        return nullptr;
    }

    std::size_t capacity() const { return slots_.size(); }
    // Blocks made so far (never more than capacity); any thread.
    std::size_t allocated() const { return allocated_.load(std::memory_order_relaxed); }

private:
    struct Slot {
        ArrayBlock block;
        std::atomic<bool> held{false};  // a pointer to `block` is out
    };
    std::vector<std::shared_ptr<Slot>> slots_;  // the filling thread only
    std::atomic<std::size_t> allocated_{0};
};
