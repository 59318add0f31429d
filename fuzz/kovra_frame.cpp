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
#include <vector>

namespace {

constexpr std::size_t kFrame = KOVRA_FRAME_SIZE;
constexpr std::size_t kMaxStream = 6 * kFrame;

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

std::vector<std::uint8_t> frameFrom(fuzz::Bytes& in)
{
    std::vector<std::uint8_t> f(kFrame);
    _init_frame_template(f.data(), nullptr);
    std::uint8_t row[KOVRA_ROW_BYTES];
    for (std::uint8_t& b : row)
        b = in.byte();
    for (std::size_t r = 0; r < KOVRA_SAMPLES_PER_FRAME; ++r)
        std::copy(row, row + sizeof row, _frame_row(f.data(), r));
    return f;
}

std::vector<std::uint8_t> recipe(fuzz::Bytes& in)
{
    std::vector<std::uint8_t> s;
    while (in.restSize() > 0 && s.size() < kMaxStream) {
        const std::uint8_t op = in.byte();
        switch (op & 3) {
        case 0: {
            const auto f = frameFrom(in);
            s.insert(s.end(), f.begin(), f.end());
            break;
        }
        case 1: {
            auto f = frameFrom(in);
            f[KOVRA_TRAILER_CHECK_OFFSET] = in.byte();
            f[in.u16() % KOVRA_HEADER_SIZE] = in.byte();
            s.insert(s.end(), f.begin(), f.end());
            break;
        }
        case 2: {
            const std::size_t n = in.u16();
            const std::uint8_t fill = (op & 4) ? KOVRA_HEADER_BYTE : in.byte();
            s.insert(s.end(), n, fill);
            break;
        }
        case 3: {
            const auto f = frameFrom(in);
            const std::size_t cut = (in.u16() * 3u) % kFrame;
            s.insert(s.end(), f.begin(), f.begin() + static_cast<std::ptrdiff_t>(cut));
            break;
        }
        }
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Bytes in(data, size);
    const std::uint8_t mode = in.byte();
    const std::uint32_t mask = in.byte();
    const std::size_t chunk = 4096 + in.u16() * 7u;
    std::vector<std::uint8_t> stream;
    if (mode & 1)
        stream = recipe(in);
    else
        stream.assign(in.rest(), in.rest() + in.restSize());

    // The receiver's accumulator: it takes what the search asks for, in
    // pieces no larger than what one read from the card may bring.
    std::vector<std::uint8_t> accum(2 * kFrame);
    std::size_t fill = 0, pos = 0;
    int synced = 0;
    std::vector<float> direct[8];  // room for floats; int16 output uses half
    std::vector<float> rows[8];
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
    const std::size_t maxSteps = 4 * (stream.size() / KOVRA_HEADER_SIZE + 1) + stream.size() / 4096 + 16;
    for (std::size_t steps = 0; steps < maxSteps; ++steps) {
        std::size_t n = 0;
        const kovra_sync_action a = _frame_sync(accum.data(), fill, &synced, &n);
        if (a == KOVRA_SYNC_MORE) {
            check(n > 0 && fill + n <= accum.size());
            const std::size_t take = std::min({n, chunk, stream.size() - pos});
            if (take == 0)
                return 0;
            std::copy(stream.begin() + static_cast<std::ptrdiff_t>(pos),
                      stream.begin() + static_cast<std::ptrdiff_t>(pos + take), accum.begin() + static_cast<std::ptrdiff_t>(fill));
            pos += take;
            fill += take;
            continue;
        }
        if (a == KOVRA_SYNC_ACCEPT) {
            check(fill >= kFrame && synced);
            size_t got = 1;
            __disassemble_rx_frame(mode & 2, directOut, accum.data(), KOVRA_SAMPLES_PER_FRAME, mask,
                                   _popcount_mask(mask), &got);
            _rows_unpack(rowsOut, _frame_row_c(accum.data(), 0), KOVRA_SAMPLES_PER_FRAME, 1);
            n = kFrame;
        } else {
            // Every other answer drops bytes, and never more than are held.
            check(n > 0 && n <= fill);
            if (a == KOVRA_SYNC_REJECT)
                check(!synced);
        }
        std::copy(accum.begin() + static_cast<std::ptrdiff_t>(n), accum.begin() + static_cast<std::ptrdiff_t>(fill), accum.begin());
        fill -= n;
    }
    check(false);  // the search must make progress over a bounded stream
    return 0;
}
