#include "marked_stream.h"

#include "zelt_constants.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMarker = MARKER_SIZE;
constexpr std::size_t kBlock = BLOCK_SIZE;
constexpr std::size_t kReadSize = 4u << 20;

constexpr unsigned char kZeroMarker[kMarker] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0, 0, 0, 0, 0, 0, 0};
constexpr unsigned char kPatternMarker[kMarker] = {
    0xFE, 0x60, 0x60, 0x60, 0xFE, 0x60, 0x60, 0x60, 0xFE, 0x60, 0x60, 0x60, 0xFE, 0x60, 0x60, 0x60,
    0xFE, 0x60, 0x60, 0x60, 0xFE, 0x60, 0x60, 0x60, 0xFE, 0x60, 0x60, 0x60, 0xFE, 0x60, 0x60, 0x60};

// A forward-only window on the input: bytes [base, base + len) are held.
// Room for a block and a marker is all that correctness needs; reads of up
// to kReadSize on top keep the number of reads down on long recordings. An
// input known to be shorter gets only its own size on top, so that each small
// file (a folder of blocks, a fuzzer's inputs) does not cost 4 MiB. The buffer
// is not zeroed: every byte is read into before it is looked at.
class Window {
public:
    Window(int fd, std::uint64_t expected)
        : fd_(fd),
          size_(kBlock + kMarker + static_cast<std::size_t>(expected > 0 && expected < kReadSize ? expected : kReadSize)),
          buf_(new unsigned char[size_])
    {
    }

    // Makes at least `need` bytes from absolute position `pos` available
    // unless the input ends first; returns how many are held from `pos`.
    // Positions only move forward, so everything before `pos` may go.
    std::size_t fill(std::uint64_t pos, std::size_t need)
    {
        std::size_t held = heldFrom(pos);
        if (held >= need || eof_ || error_)
            return held;
        const std::size_t drop = static_cast<std::size_t>(pos - base_);
        std::memmove(buf_.get(), buf_.get() + drop, len_ - drop);
        len_ -= drop;
        base_ = pos;
        while (len_ < need && !eof_) {
            const ssize_t got = ::read(fd_, buf_.get() + len_, size_ - len_);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                error_ = errno;
                break;
            }
            if (got == 0)
                eof_ = true;
            len_ += static_cast<std::size_t>(got);
            consumed_ += static_cast<std::uint64_t>(got);
        }
        return heldFrom(pos);
    }

    const unsigned char* at(std::uint64_t pos) const { return buf_.get() + (pos - base_); }
    std::uint64_t end() const { return base_ + len_; }
    bool eof() const { return eof_; }
    int error() const { return error_; }
    std::uint64_t consumed() const { return consumed_; }
    // Reads top the window up to its capacity, so a caller that wants more
    // than it holds asks for this much.
    static constexpr std::size_t refill() { return kMarker + 1; }

private:
    std::size_t heldFrom(std::uint64_t pos) const
    {
        return pos >= base_ + len_ ? 0 : static_cast<std::size_t>(base_ + len_ - pos);
    }

    int fd_;
    std::size_t size_;
    std::unique_ptr<unsigned char[]> buf_;
    std::uint64_t base_ = 0;
    std::size_t len_ = 0;
    std::uint64_t consumed_ = 0;
    bool eof_ = false;
    int error_ = 0;
};

std::uint64_t load64(const unsigned char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// First window position in [pos, end - 32] that matches, stepping by `step`.
// Returns false when none does within the held bytes.
bool findMatch(const Window& w, std::uint64_t pos, std::uint64_t end, unsigned step,
               const unsigned char* marker, std::uint64_t& found)
{
    if (end - pos < kMarker)
        return false;
    const unsigned char* p = w.at(pos);
    const std::size_t span = static_cast<std::size_t>(end - pos);
    if (step == 1) {
        const void* hit = ::memmem(p, span, marker, kMarker);
        if (!hit)
            return false;
        found = pos + static_cast<std::uint64_t>(static_cast<const unsigned char*>(hit) - p);
        return true;
    }
    const std::uint64_t head = load64(marker);
    for (std::size_t off = 0; off + kMarker <= span; off += step) {
        if (load64(p + off) == head && std::memcmp(p + off, marker, kMarker) == 0) {
            found = pos + off;
            return true;
        }
    }
    return false;
}

}  // namespace

const unsigned char* marker_bytes(MarkerKind kind)
{
    return kind == MarkerKind::Zero ? kZeroMarker : kPatternMarker;
}

ScanResult scan_marked_stream(int fd, const ScanRule& rule, const BlockFn& onBlock,
                              const ProgressFn& progress)
{
    ScanResult result;
    const unsigned step = rule.step == 1 ? 1u : static_cast<unsigned>(kMarker);
    const unsigned perBlock = std::max(1u, rule.matchesPerBlock);
    const unsigned char* marker = marker_bytes(rule.marker);

    std::uint64_t total = 0;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t here = ::lseek(fd, 0, SEEK_CUR);
        total = static_cast<std::uint64_t>(st.st_size - (here > 0 ? here : 0));
    }

    Window w(fd, total);
    std::uint64_t pos = 0;
    std::uint64_t reported = ~std::uint64_t{0};
    unsigned count = 0;
    for (;;) {
        const std::size_t held = w.fill(pos, Window::refill());
        if (progress && w.consumed() != reported) {
            reported = w.consumed();
            progress(reported, total);
        }
        if (w.error()) {
            result.end = ScanEnd::ReadFailed;
            result.error = w.error();
            return result;
        }
        if (held < kMarker) {
            result.end = ScanEnd::EndOfInput;
            return result;
        }
        std::uint64_t match = 0;
        if (!findMatch(w, pos, w.end(), step, marker, match)) {
            // Keep the tail that may still open a window once more is read.
            const std::uint64_t tail = w.end() - (kMarker - 1);
            pos = step == 1 ? tail : pos + (tail - pos + step - 1) / step * step;
            if (w.eof())
                return result;
            continue;
        }
        ++result.matches;
        if (++count < perBlock) {
            pos = match + step;
            continue;
        }
        count = 0;
        const std::uint64_t blockStart = match + kMarker;
        if (w.fill(blockStart, kBlock) < kBlock) {
            if (w.error()) {
                result.end = ScanEnd::ReadFailed;
                result.error = w.error();
            } else {
                result.end = ScanEnd::ShortBlock;
            }
            return result;
        }
        const BlockAction action = onBlock(w.at(blockStart));
        ++result.blocks;
        if (action == BlockAction::Stop) {
            result.end = ScanEnd::Stopped;
            return result;
        }
        pos = blockStart + kBlock;
        if (step == 1 && action == BlockAction::StepBack)
            pos -= kMarker - 1;
    }
}
