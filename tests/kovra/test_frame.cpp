#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame.h"
#include "stream_rows.h"
#include "test_support.h"

namespace {

std::vector<uint8_t> codebook()
{
    std::vector<uint8_t> cb(KOVRA_CODEBOOK_SIZE);
    _default_codebook(cb.data());
    return cb;
}

bool all_equal(const uint8_t* p, size_t n, uint8_t v)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != v)
            return false;
    return true;
}

TEST(Frame, TemplateLayout)
{
    std::vector<uint8_t> f(KOVRA_FRAME_SIZE, 0x33);
    _init_frame_template(f.data(), nullptr);
    struct Region {
        size_t offset, length;
        uint8_t value;
    } regions[] = {{0, 128, 0x5A},       {128, 384, 0},         {512, 512, 0},        {1024, 27136, 0},
                   {28288, 131072, 0},   {159360, 512, 0},      {159872, 128, 0xA5}};
    for (const Region& r : regions)
        EXPECT_TRUE(all_equal(f.data() + r.offset, r.length, r.value)) << "region at " << r.offset;
    const uint8_t marker[4] = {0x60, 0x60, 0x60, 0xFE};
    for (int w = 0; w < 32; ++w)
        EXPECT_EQ(0, std::memcmp(f.data() + 28160 + 4 * w, marker, 4)) << "marker word " << w;
    EXPECT_TRUE(_frame_accepted(f.data()));
}

TEST(Frame, DefaultCodebookHasItsFirst410BitsSet)
{
    std::vector<uint8_t> cb = codebook();
    EXPECT_TRUE(all_equal(cb.data(), 51, 0xFF));
    EXPECT_EQ(cb[51], 0xC0);
    EXPECT_TRUE(all_equal(cb.data() + 52, 460, 0));

    std::vector<uint8_t> f(KOVRA_FRAME_SIZE);
    _init_frame_template(f.data(), cb.data());
    EXPECT_EQ(0, std::memcmp(f.data() + 512, cb.data(), 512));
    EXPECT_TRUE(all_equal(f.data() + 128, 384, 0));
}

TEST(Frame, PopcountLooksAtTheLowEightBitsOnly)
{
    const std::pair<uint32_t, int> cases[] = {{0, 0}, {0x81, 2}, {0xFF, 8}, {0x1FF, 8}, {0xF00, 0}};
    for (auto [mask, n] : cases)
        EXPECT_EQ(_popcount_mask(mask), n) << mask;
}

TEST(Frame, AcceptanceLooksAtTheFirstByteAndTheTrailerCheckByte)
{
    std::vector<uint8_t> f(KOVRA_FRAME_SIZE);
    _init_frame_template(f.data(), nullptr);
    f[KOVRA_TRAILER_CHECK_OFFSET] = 0x00;
    EXPECT_FALSE(_frame_accepted(f.data())) << "header intact, trailer byte wrong";
    f[KOVRA_TRAILER_CHECK_OFFSET] = 0xA5;
    f[0] = 0x00;
    EXPECT_FALSE(_frame_accepted(f.data()));
}

TEST(Frame, FindsTheHeaderAtTheEndOfTheFirstRunOfHeaderBytes)
{
    struct Case {
        std::vector<std::pair<size_t, size_t>> runs;  // (start, length) of 0x5A runs
        size_t len;
        long expected;
    } cases[] = {
        {{{0, 128}}, 300, 0},
        {{{100, 128}}, 300, 100},
        {{{10, 127}, {200, 128}}, 400, 200},   // one byte short, then a full run
        {{{10, 127}}, 400, -1},
        {{{172, 128}}, 300, -1},               // ends at the end: it may go on
        {{{173, 127}}, 300, -1},               // cut by the end
        {{{0, 500}}, 500, -1},
        {{{0, 500}}, 600, 372},                // header bytes before the header:
        {{{100, 300}, {450, 128}}, 700, 272},  // the run's last 128 are the header
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b(c.len, 0x11);
        for (auto [s, n] : c.runs)
            std::memset(b.data() + s, 0x5A, n);
        EXPECT_EQ(_find_frame_start(b.data(), b.size()), c.expected);
    }
}

TEST(Frame, StreamingRowCarriesIThenQLittleEndian)
{
    std::vector<uint8_t> rows(32 * 16, 0x77);
    std::vector<int16_t> ch0(32, 0);
    ch0[0] = 1;
    ch0[1] = -1;
    const void* by_slot[8] = {ch0.data()};
    _rows_pack(rows.data(), by_slot, 16, 0);
    const uint8_t expected[4] = {0x01, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(rows.data(), expected, 4));
    EXPECT_TRUE(all_equal(rows.data() + 4, 28, 0)) << "channels without a buffer are zero";
}

// Direct packing: the j-th enabled channel in slot j, Q before I.
TEST(Frame, DirectPackingWithChannels0And7)
{
    std::vector<int16_t> ch0(2 * 4096), ch7(2 * 4096);
    for (int i = 0; i < 4096; ++i) {
        ch0[2 * i] = static_cast<int16_t>(i);        // I
        ch0[2 * i + 1] = static_cast<int16_t>(-i);   // Q
        ch7[2 * i] = static_cast<int16_t>(1000 + i);
        ch7[2 * i + 1] = static_cast<int16_t>(-1000 - i);
    }
    const int16_t* ip[8] = {ch0.data(), ch7.data()};
    const int16_t* qp[8] = {ch0.data() + 1, ch7.data() + 1};
    std::vector<uint8_t> f(KOVRA_FRAME_SIZE);
    size_t size = 0;
    ASSERT_EQ(__assemble_tx_frame(f.data(), ip, qp, 2, &size), 0);
    EXPECT_EQ(size, 160000u);
    for (int row : {0, 1, 4095}) {
        const uint8_t* r = f.data() + KOVRA_PAYLOAD_OFFSET + 32 * row;
        int16_t v[4];
        std::memcpy(v, r, 8);
        EXPECT_EQ(v[0], -row) << "slot 0: Q of channel 0";
        EXPECT_EQ(v[1], row) << "slot 0: I of channel 0";
        EXPECT_EQ(v[2], -1000 - row) << "slot 1: Q of channel 7";
        EXPECT_EQ(v[3], 1000 + row) << "slot 1: I of channel 7";
        EXPECT_TRUE(all_equal(r + 8, 24, 0)) << "slots 2-7 stay zero";
    }
    EXPECT_TRUE(_frame_accepted(f.data()));
}

// A direct-path word as the frame layout has it: Q in bytes 0-1, I in 2-3.
uint32_t qi_word(int16_t i, int16_t q) { return kt::iq_word(q, i); }

// The receive side reads what the transmit side wrote: channel c of the mask
// from the slot of its rank, payload rows from the first (row 884 of the
// frame), I and Q back in their places, for every mask shape.
TEST(Frame, DirectUnpackingReadsBackWhatDirectPackingWrote)
{
    for (uint32_t mask : {0x01u, 0x80u, 0x81u, 0x5Au, 0xFFu}) {
        const int n = _popcount_mask(mask);
        std::vector<std::vector<int16_t>> in(8, std::vector<int16_t>(2 * 4096));
        const int16_t* ip[8] = {};
        const int16_t* qp[8] = {};
        int k = 0;
        for (int c = 0; c < 8; ++c) {
            if (!(mask & (1u << c)))
                continue;
            for (int s = 0; s < 4096; ++s) {
                in[c][2 * s] = static_cast<int16_t>(s * 7 - 14000 + c);
                in[c][2 * s + 1] = static_cast<int16_t>(-s * 3 + 1000 * c);
            }
            ip[k] = in[c].data();
            qp[k] = in[c].data() + 1;
            ++k;
        }
        std::vector<uint8_t> f(KOVRA_FRAME_SIZE);
        ASSERT_EQ(__assemble_tx_frame(f.data(), ip, qp, n, nullptr), 0);

        std::vector<std::vector<int16_t>> out(8, std::vector<int16_t>(2 * 4096, 0x5555));
        void* outs[8];
        for (int c = 0; c < 8; ++c)
            outs[c] = out[c].data();
        ASSERT_EQ(__disassemble_rx_frame(0, outs, f.data(), 4096, mask, n, nullptr), 0);
        for (int c = 0; c < 8; ++c) {
            if (mask & (1u << c))
                EXPECT_EQ(out[c], in[c]) << "mask " << mask << " channel " << c;
            else
                EXPECT_EQ(out[c], std::vector<int16_t>(2 * 4096, 0x5555)) << "channel outside the mask";
        }
    }
}

// Against the layout itself, independently of the packer: sample j of the
// second enabled channel is slot 1 of payload row j, as float and as int16.
TEST(Frame, DirectUnpackingFollowsTheFrameLayout)
{
    std::vector<uint8_t> f = kt::make_frame([](uint32_t r, uint32_t c) {
        return qi_word(static_cast<int16_t>(r), static_cast<int16_t>(c == 1 ? -32767 : 100 + c));
    });
    std::vector<int16_t> raw7(2 * 4096);
    std::vector<float> fl7(2 * 4096);
    void* outs[8] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, raw7.data()};
    size_t size = 99;
    ASSERT_EQ(__disassemble_rx_frame(0, outs, f.data(), 4096, 0x81, 2, &size), 0);
    EXPECT_EQ(size, 0u);
    for (int j : {0, 1, 4095}) {
        EXPECT_EQ(raw7[2 * j], j) << "I of sample " << j;
        EXPECT_EQ(raw7[2 * j + 1], -32767) << "Q of sample " << j;
    }
    outs[7] = fl7.data();
    __disassemble_rx_frame(1, outs, f.data(), 4096, 0x81, 2, nullptr);
    EXPECT_FLOAT_EQ(fl7[2 * 4095], 4095 * 3.0518509e-05f);
    EXPECT_FLOAT_EQ(fl7[1], -1.0f);

    // Eight channels: the first samples are payload, never the marker words.
    std::vector<int16_t> ch0(2 * 4096);
    void* all[8] = {ch0.data()};
    __disassemble_rx_frame(0, all, f.data(), 4096, 0xFF, 8, nullptr);
    EXPECT_EQ(kt::iq_word(ch0[0], ch0[1]), kt::iq_word(0, 100));
    EXPECT_EQ(kt::iq_word(ch0[2 * 4095], ch0[2 * 4095 + 1]), kt::iq_word(4095, 100)) << "the last row is read";
}

// One search step at a time, as every receiver drives it.
TEST(Frame, SyncStepsThroughGarbageRejectedFramesAndAcceptance)
{
    std::vector<uint8_t> good = kt::make_frame([](uint32_t, uint32_t) { return 0u; });
    std::vector<uint8_t> bad = good;
    bad[KOVRA_TRAILER_CHECK_OFFSET] = 0;
    std::vector<uint8_t> stream(100, 0x11);
    stream.insert(stream.end(), bad.begin(), bad.end());
    stream.insert(stream.end(), good.begin(), good.end());

    struct Step {
        size_t len;  // bytes held from `front`
        kovra_sync_action action;
        size_t n;
        int synced_after;
    };
    size_t front = 0;
    int synced = 0;
    const Step steps[] = {
        {1000, KOVRA_SYNC_MORE, KOVRA_FRAME_SIZE - 1000, 0},
        {KOVRA_FRAME_SIZE + 100, KOVRA_SYNC_ALIGN, 100, 1},  // the bad frame's header at 100
        {KOVRA_FRAME_SIZE, KOVRA_SYNC_REJECT, KOVRA_HEADER_SIZE, 0},
        // The good frame's header ends the bytes held: it may be header bytes
        // before a header, so it is kept and decided once more has come.
        {KOVRA_FRAME_SIZE, KOVRA_SYNC_SEARCHED, KOVRA_FRAME_SIZE - KOVRA_HEADER_SIZE, 0},
        {KOVRA_FRAME_SIZE, KOVRA_SYNC_ACCEPT, 0, 1},
    };
    for (const Step& st : steps) {
        size_t n = 12345;
        kovra_sync_action a = _frame_sync(stream.data() + front, st.len, &synced, &n);
        ASSERT_EQ(a, st.action) << "at " << front;
        EXPECT_EQ(n, st.n) << "at " << front;
        EXPECT_EQ(synced, st.synced_after) << "at " << front;
        if (a != KOVRA_SYNC_MORE)
            front += n;
    }
    EXPECT_EQ(front, 100 + KOVRA_FRAME_SIZE);

    // No header anywhere: all but the last 127 bytes (a possible start) go.
    std::vector<uint8_t> junk(KOVRA_FRAME_SIZE + 10, 0x5A);
    for (size_t i = 0; i < junk.size(); i += 100)
        junk[i] = 0;
    synced = 0;
    size_t n = 0;
    EXPECT_EQ(_frame_sync(junk.data(), junk.size(), &synced, &n), KOVRA_SYNC_SEARCHED);
    EXPECT_EQ(n, junk.size() - 127);

    // Header bytes up to the end: 128 stay, as the header may end with them.
    std::vector<uint8_t> run(KOVRA_FRAME_SIZE + 10, 0x5A);
    synced = 0;
    EXPECT_EQ(_frame_sync(run.data(), run.size(), &synced, &n), KOVRA_SYNC_SEARCHED);
    EXPECT_EQ(n, run.size() - 128);
}

}  // namespace
