/*
 * Writes a whole-number percentage to standard error, overwriting one line with a carriage return
 * and printing only when the percent changes; the destructor ends that line if anything was
 * printed.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {
constexpr std::uint64_t kShowFrom = 256ull << 20;
}

Progress::Progress(std::string label, std::uint64_t total, bool force)
    : label_(std::move(label)), total_(total), shown_(total > 0 && (force || total >= kShowFrom))
{
}

Progress::~Progress()
{
    if (shown_ && last_ >= 0)
        std::fprintf(stderr, "\n");
}

void Progress::update(std::uint64_t done)
{
    if (!shown_)
        return;
    // The constructor sets shown_ only when total_ > 0, so this division never sees zero; done is
    // clamped so an overshoot shows 100.
    const int percent = static_cast<int>(std::min<std::uint64_t>(done, total_) * 100 / total_);
    if (percent == last_)
        return;
    last_ = percent;
    std::fprintf(stderr, "\r%s: %3d%%", label_.c_str(), percent);
    std::fflush(stderr);
}
