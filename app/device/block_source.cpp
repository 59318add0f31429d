#include "block_source.h"

// Out of line, so that the class's type information and meta-object live in
// one unit.
BlockSource::~BlockSource() = default;

void BlockSource::offerBlock(const std::vector<std::complex<float>>& block)
{
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(mailbox_mutex);
        mailbox.assign(block.begin(), block.end());
        notify = !mailbox_full;
        mailbox_full = true;
    }
    if (notify)
        emit blockWaiting();
}

bool BlockSource::takeNewestBlock(std::vector<std::complex<float>>& into)
{
    std::lock_guard<std::mutex> lock(mailbox_mutex);
    if (!mailbox_full)
        return false;
    into.swap(mailbox);
    mailbox_full = false;
    return true;
}

void BlockSource::dropNewestBlock()
{
    std::lock_guard<std::mutex> lock(mailbox_mutex);
    mailbox_full = false;
}
