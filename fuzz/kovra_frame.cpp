// The driver's receive-side frame search and unpacking, as the streaming
// reader drives them over what arrives from the card. The input is either the
// raw byte stream (first byte even) or, so that short inputs reach whole
// frames, a recipe of pieces: good frames, frames with a bad trailer, runs of
// header bytes or noise, frames cut short.

#include "frame.h"
#include "stream_rows.h"

#include "fuzz_input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kFrame = KOVRA_FRAME_SIZE;
// Three frames are enough for every transition the search makes (search,
// align, accept, reject and back); longer streams only repeat them.
constexpr std::size_t kMaxStream = 3 * kFrame;
constexpr std::size_t kAccum = 2 * kFrame;

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

const std::uint8_t* frameTemplate()
{
    static const std::vector<std::uint8_t> t = [] {
        std::vector<std::uint8_t> f(kFrame);
        _init_frame_template(f.data(), nullptr);
        return f;
    }();
    return t.data();
}

// Appends a frame whose payload rows all hold the next 32 input bytes and
// returns where it starts. The rows are laid down by doubling copies: twelve
// copies rather than 4096 row by row.
std::size_t appendFrame(std::vector<std::uint8_t>& s, fuzz::Bytes& in)
{
    const std::size_t at = s.size();
    s.insert(s.end(), frameTemplate(), frameTemplate() + kFrame);
    std::uint8_t* rows = _frame_row(s.data() + at, 0);
    for (std::size_t b = 0; b < KOVRA_ROW_BYTES; ++b)
        rows[b] = in.byte();
    for (std::size_t done = KOVRA_ROW_BYTES; done < KOVRA_PAYLOAD_SIZE; done *= 2)
        std::memcpy(rows + done, rows, std::min<std::size_t>(done, KOVRA_PAYLOAD_SIZE - done));
    return at;
}

// The stream is built into `s`, which keeps its capacity from run to run.
void recipe(fuzz::Bytes& in, std::vector<std::uint8_t>& s)
{
    s.clear();
    while (in.restSize() > 0 && s.size() < kMaxStream) {
        const std::uint8_t op = in.byte();
        switch (op & 3) {
        case 0:
            appendFrame(s, in);
            break;
        case 1: {
            const std::size_t at = appendFrame(s, in);
            s[at + KOVRA_TRAILER_CHECK_OFFSET] = in.byte();
            s[at + in.u16() % KOVRA_HEADER_SIZE] = in.byte();
            break;
        }
        case 2: {
            const std::size_t n = in.u16();
            const std::uint8_t fill = (op & 4) ? KOVRA_HEADER_BYTE : in.byte();
            s.insert(s.end(), n, fill);
            break;
        }
        case 3: {
            const std::size_t at = appendFrame(s, in);
            const std::size_t cut = (in.u16() * 3u) % kFrame;
            s.resize(at + cut);
            break;
        }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Bytes in(data, size);
    const std::uint8_t mode = in.byte();
    // Unpacking is the same code for every sample of a frame, and a whole
    // frame's worth of it dominated a run: the upper bits of `mode` choose
    // how many samples of each accepted frame are unpacked, 1 to 63, or the
    // whole frame when they are all ones (so the last rows are reached too).
    const std::uint32_t unpacked = (mode >> 2) == 63 ? KOVRA_SAMPLES_PER_FRAME : (mode >> 2) + 1;
    const std::uint32_t mask = in.byte();
    const std::size_t chunk = 4096 + in.u16() * 7u;
    // Buffers live across runs, so that no run allocates and clears the
    // megabyte or two they hold.
    static std::vector<std::uint8_t> built;
    const std::uint8_t* stream = in.rest();
    std::size_t length = in.restSize();
    if (mode & 1) {
        recipe(in, built);
        stream = built.data();
        length = built.size();
    }

    // The receiver's accumulator: it takes what the search asks for, in
    // pieces no larger than what one read from the card may bring, and
    // drops from its front by moving `head`, as the driver's does.
    static std::vector<std::uint8_t> accum(kAccum);
    std::size_t head = 0, fill = 0, pos = 0;
    int synced = 0;
    static std::vector<float> direct[8];  // room for floats; int16 output uses half
    static std::vector<float> rows[8];
    void* directOut[8];
    void* rowsOut[8];
    for (int c = 0; c < 8; ++c) {
        direct[c].resize(2 * KOVRA_SAMPLES_PER_FRAME);
        rows[c].resize(2 * KOVRA_SAMPLES_PER_FRAME);
        directOut[c] = direct[c].data();
        rowsOut[c] = (mask >> c) & 1 ? rows[c].data() : nullptr;
    }
    // Each answer but MORE drops at least a header's worth once in step, so
    // the search ends within a bound set by the stream's length.
    const std::size_t maxSteps = 4 * (length / KOVRA_HEADER_SIZE + 1) + length / 4096 + 16;
    for (std::size_t steps = 0; steps < maxSteps; ++steps) {
        std::size_t n = 0;
        const std::uint8_t* front = accum.data() + head;
        const kovra_sync_action a = _frame_sync(front, fill, &synced, &n);
        if (a == KOVRA_SYNC_MORE) {
            check(n > 0 && fill + n <= kAccum);
            const std::size_t take = std::min({n, chunk, length - pos});
            if (take == 0)
                return 0;
            if (head + fill + take > kAccum) {
                std::memmove(accum.data(), front, fill);
                head = 0;
            }
            std::memcpy(accum.data() + head + fill, stream + pos, take);
            pos += take;
            fill += take;
            continue;
        }
        if (a == KOVRA_SYNC_ACCEPT) {
            check(fill >= kFrame && synced);
            size_t got = 1;
            __disassemble_rx_frame(mode & 2, directOut, front, unpacked, mask, _popcount_mask(mask), &got);
            _rows_unpack(rowsOut, _frame_row_c(front, 0), unpacked, 1);
            n = kFrame;
        } else {
            // Every other answer drops bytes, and never more than are held.
            check(n > 0 && n <= fill);
            if (a == KOVRA_SYNC_REJECT)
                check(!synced);
        }
        fill -= n;
        head = fill == 0 ? 0 : head + n;
    }
    check(false);  // the search must make progress over a bounded stream
    return 0;
}
