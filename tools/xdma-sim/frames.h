#pragma once
// Frames as the board sees them: built for card-to-host, checked for
// host-to-card. The layout constants are the library's; the code is the
// simulator's own so a fault in the library's frame code shows up here.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kovra_frame_format.h"

namespace xdmasim {

// Writes a complete frame around an all-zero payload.
void build_frame(uint8_t* frame);

// Header, all 32 marker words and the whole trailer are as they must be.
bool frame_valid(const uint8_t* frame);

// Offset of the first run of 128 header bytes in buf[0, len), or -1.
long find_header(const uint8_t* buf, size_t len);

// Splits a host-to-card byte stream into frames. Bytes may be read straight
// into the parser (space(), then parse()) so a frame is copied only once.
class FrameParser {
public:
    // Appends bytes; for each complete frame found calls on_frame(payload, good).
    template <class F>
    void feed(const uint8_t* data, size_t len, F&& on_frame)
    {
        std::memcpy(space(len), data, len);
        parse(len, on_frame);
    }

    // Room for n more bytes, valid until the next call.
    uint8_t* space(size_t n)
    {
        // Consumed bytes are dropped only when they are the bulk of the
        // buffer, so the unparsed rest moves rarely; the buffer only grows,
        // so its bytes are not cleared again on every read.
        if (start_ > 0 && start_ >= end_ - start_) {
            std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        }
        if (buf_.size() < end_ + n)
            buf_.resize(end_ + n);
        return buf_.data() + end_;
    }

    // Takes the first `added` bytes written to space(); calls on_frame as feed() does.
    template <class F>
    void parse(size_t added, F&& on_frame)
    {
        end_ += added;
        size_t pos = start_;
        for (;;) {
            long h = find_header(buf_.data() + pos, end_ - pos);
            if (h < 0) {
                size_t keep = KOVRA_HEADER_SIZE - 1;
                size_t left = end_ - pos;
                skipped_ += left > keep ? left - keep : 0;
                pos = left > keep ? end_ - keep : pos;
                break;
            }
            skipped_ += static_cast<size_t>(h);
            pos += static_cast<size_t>(h);
            if (end_ - pos < KOVRA_FRAME_SIZE)
                break;
            const uint8_t* f = buf_.data() + pos;
            if (frame_valid(f)) {
                on_frame(f + KOVRA_PAYLOAD_OFFSET, true);
                pos += KOVRA_FRAME_SIZE;
            } else {
                on_frame(nullptr, false);
                pos += KOVRA_HEADER_SIZE;
            }
        }
        start_ = pos;
    }
    uint64_t skipped_bytes() const { return skipped_; }

private:
    std::vector<uint8_t> buf_;
    size_t start_ = 0;  // first byte not parsed yet
    size_t end_ = 0;    // end of the bytes received
    uint64_t skipped_ = 0;
};

}  // namespace xdmasim
