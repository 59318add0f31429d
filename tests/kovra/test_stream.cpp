// Streams: set-up rules, argument checks, and the receive side's frame
// search, frame checks and delivery in pieces. The receive node is a
// regular file read again and again from card offset 0, so the byte stream
// is its content repeated.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "kovra_api.h"
#include "test_support.h"

namespace {

uint32_t word_a(uint32_t r, uint32_t c) { return kt::iq_word(int16_t(r + 100 * c), int16_t(-int(r) - 1)); }
uint32_t word_b(uint32_t r, uint32_t c) { return kt::iq_word(int16_t(7 * r - 20000 + c), int16_t(c * 1000 + 1)); }

class Streams : public ::testing::Test {
protected:
    void open_board(const std::vector<uint8_t>& c2h, bool pipes = false)
    {
        kt::make_plain_board(dir_.path(), 0, pipes, c2h);
        kt::capture_stdout([&] { dev_ = kovra_open_device("devid:0"); });
        ASSERT_NE(dev_, nullptr);
    }
    void TearDown() override
    {
        kt::capture_stdout([&] {
            if (s_)
                kovra_close_stream(dev_, s_);
            if (dev_)
                kovra_close_device(dev_);
        });
    }
    kovra_stream* rx(const char* fmt, const uint64_t* ch, size_t n)
    {
        kt::capture_stdout([&] {
            s_ = kovra_setup_stream(dev_, KOVRA_RX, fmt, ch, n);
            if (s_) {
                EXPECT_EQ(kovra_activate_stream(dev_, s_), 0);
            }
        });
        return s_;
    }
    int read(std::vector<void*> bufs, size_t n, long timeout = 2000000)
    {
        int flags = 0;
        long long t = 99;
        int r = kovra_read_stream(dev_, s_, bufs.data(), n, &flags, &t, timeout);
        EXPECT_EQ(t, 0);
        return r;
    }

    kt::TempDir dir_;
    kt::NodeDirScope scope_{dir_.path()};
    kovra_device_descriptor* dev_ = nullptr;
    kovra_stream* s_ = nullptr;
};

TEST_F(Streams, SetupBuildsTheChannelMask)
{
    open_board({});
    struct Case {
        std::vector<uint64_t> channels;  // empty: no array
        size_t count;
        const char* format;
        const char* line;
    } cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7}, 8, "CS16", "[Stream] Setup: direction=RX, format=CS16, channels=8, mask=0xFF\n"},
        {{}, 3, nullptr, "[Stream] Setup: direction=RX, format=CS16, channels=3, mask=0x7\n"},
        {{7, 9, 2}, 3, "CF32", "[Stream] Setup: direction=RX, format=CF32, channels=3, mask=0x84\n"},
        {{}, 12, "CF32", "[Stream] Setup: direction=RX, format=CF32, channels=8, mask=0xFF\n"},
    };
    for (const Case& c : cases) {
        kovra_stream* s = nullptr;
        std::string out = kt::capture_stdout(
            [&] { s = kovra_setup_stream(dev_, KOVRA_RX, c.format, c.channels.empty() ? nullptr : c.channels.data(), c.count); });
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(out, c.line);
        kt::capture_stdout([&] { kovra_close_stream(dev_, s); });
    }
    std::string err = kt::capture_stderr([&] { EXPECT_EQ(kovra_setup_stream(dev_, KOVRA_TX, "CS8", nullptr, 2), nullptr); });
    EXPECT_EQ(err, "[Stream] Unsupported format: CS8 (use CS16 or CF32)\n");
    EXPECT_EQ(kovra_setup_stream(nullptr, KOVRA_TX, "CS16", nullptr, 2), nullptr);
}

TEST_F(Streams, CallsBeforeActivationOrInTheWrongDirectionAreRefused)
{
    open_board({});
    kovra_stream *tx = nullptr, *rxs = nullptr;
    kt::capture_stdout([&] {
        tx = kovra_setup_stream(dev_, KOVRA_TX, "CS16", nullptr, 1);
        rxs = kovra_setup_stream(dev_, KOVRA_RX, "CS16", nullptr, 1);
    });
    std::vector<int16_t> buf(64);
    const void* in[1] = {buf.data()};
    void* out[1] = {buf.data()};
    int flags = 0;
    EXPECT_EQ(kovra_write_stream(dev_, tx, in, 16, &flags, 0, 0), -1) << "inactive";
    EXPECT_EQ(kovra_read_stream(dev_, rxs, out, 16, &flags, nullptr, 0), -1) << "inactive";
    EXPECT_EQ(kovra_write_stream(dev_, rxs, in, 16, &flags, 0, 0), -22) << "receive stream";
    EXPECT_EQ(kovra_read_stream(dev_, tx, out, 16, &flags, nullptr, 0), -22) << "transmit stream";
    EXPECT_EQ(kovra_write_stream(dev_, tx, nullptr, 16, &flags, 0, 0), -22);
    EXPECT_EQ(kovra_flush_stream(dev_, rxs), -22);
    EXPECT_EQ(kovra_activate_stream(dev_, nullptr), -22);
    EXPECT_EQ(kovra_deactivate_stream(dev_, tx), 0) << "inactive: nothing to do";
    EXPECT_EQ(kovra_get_stream_stats(nullptr, nullptr, nullptr), -22);
    EXPECT_EQ(kovra_close_stream(dev_, nullptr), -22);
    kt::capture_stdout([&] {
        EXPECT_EQ(kovra_close_stream(dev_, tx), 0);
        EXPECT_EQ(kovra_close_stream(dev_, rxs), 0);
    });
}

// An activation that fails says so, and the stream stays inactive: its
// reads are refused rather than waiting on an engine that never started.
TEST_F(Streams, AFailedActivationLeavesTheStreamInactive)
{
    open_board(kt::make_frame(word_a));
    ASSERT_NE(rx("CS16", nullptr, 1), nullptr);
    kovra_stream* second = nullptr;
    kt::capture_stdout([&] { second = kovra_setup_stream(dev_, KOVRA_RX, "CS16", nullptr, 1); });
    ASSERT_NE(second, nullptr);
    std::string err = kt::capture_stderr([&] { EXPECT_EQ(kovra_activate_stream(dev_, second), KOVRA_ERR_ALREADY); });
    EXPECT_EQ(err, "[RX] Streaming already started.\n");
    std::vector<int16_t> buf(2 * 16);
    void* out[1] = {buf.data()};
    int flags = 0;
    EXPECT_EQ(kovra_read_stream(dev_, second, out, 16, &flags, nullptr, -1), KOVRA_ERR_NOT_ACTIVE);
    kt::capture_stdout([&] { EXPECT_EQ(kovra_close_stream(dev_, second), 0); });
    EXPECT_GT(read({buf.data()}, 16), 0) << "the first stream streams on";
}

// 100 garbage bytes, a good frame, a frame with a bad trailer, a good frame.
// Before the frames: a little noise, or a long run of header bytes (a board
// stuck sending them), where every position looks like a frame's start and
// is rejected; the search must get through it, refilling several times.
class StreamsAfterGarbage : public Streams, public ::testing::WithParamInterface<std::pair<size_t, uint8_t>> {};

TEST_P(StreamsAfterGarbage, FindsFramesSkipsBadTrailersAndDeliversInPieces)
{
    std::vector<uint8_t> c2h(GetParam().first, GetParam().second);
    std::vector<uint8_t> a = kt::make_frame(word_a), bad = kt::make_frame(word_b), b = kt::make_frame(word_b);
    bad[KOVRA_TRAILER_CHECK_OFFSET] = 0x00;
    for (auto* f : {&a, &bad, &b})
        c2h.insert(c2h.end(), f->begin(), f->end());
    open_board(c2h);
    const uint64_t channels[3] = {5, 0, 7};
    ASSERT_NE(rx("CS16", channels, 3), nullptr);

    for (auto [word, name] : {std::pair{&word_a, "first frame"}, std::pair{&word_b, "frame after the bad one"}}) {
        std::vector<std::vector<int16_t>> got(3, std::vector<int16_t>(2 * 4096, 0x7777));
        size_t have = 0;
        std::vector<size_t> pieces;
        while (have < 4096) {
            std::vector<void*> bufs = {got[0].data() + 2 * have, got[1].data() + 2 * have, got[2].data() + 2 * have};
            int r = read(bufs, 1000);
            ASSERT_GE(r, 0);
            if (r > 0)
                pieces.push_back(static_cast<size_t>(r));
            have += static_cast<size_t>(r);
        }
        EXPECT_EQ(pieces, (std::vector<size_t>{1000, 1000, 1000, 1000, 96})) << name;
        size_t wrong = 0;
        for (int i = 0; i < 3; ++i)
            for (uint32_t r = 0; r < 4096; ++r)
                wrong += kt::iq_word(got[i][2 * r], got[i][2 * r + 1]) != (*word)(r, uint32_t(channels[i]));
        EXPECT_EQ(wrong, 0u) << name;
    }
    uint64_t ok = 0, nbad = 0;
    ASSERT_EQ(kovra_get_stream_stats(s_, &ok, &nbad), 0);
    EXPECT_EQ(ok, 2u);
    EXPECT_EQ(nbad, 1u) << "header bytes before a header are no frame";
}

INSTANTIATE_TEST_SUITE_P(Prefixes, StreamsAfterGarbage,
                         ::testing::Values(std::pair<size_t, uint8_t>{100, 0x11},
                                           std::pair<size_t, uint8_t>{700000, KOVRA_HEADER_BYTE}));

// Buffers map to channels by the stream's list: a channel named twice fills
// both buffers, a channel the board does not have leaves its buffer alone.
TEST_F(Streams, Cf32DeliversSamplesOver32767ByTheChannelList)
{
    open_board(kt::make_frame([](uint32_t r, uint32_t c) {
        return c == 3 ? kt::iq_word(32767, -32768) : kt::iq_word(int16_t(r), int16_t(c));
    }));
    const uint64_t channels[4] = {3, 6, 12, 3};
    ASSERT_NE(rx("CF32", channels, 4), nullptr);
    std::vector<float> ch3(2 * 16), ch6(2 * 16), none(2 * 16, 42.0f), again(2 * 16);
    ASSERT_EQ(read({ch3.data(), nullptr, none.data(), again.data()}, 16), 16);
    EXPECT_EQ(ch3[0], 1.0f);
    EXPECT_EQ(ch3[1], static_cast<float>(-32768 / 32767.0));
    EXPECT_EQ(again, ch3);
    EXPECT_EQ(none, std::vector<float>(2 * 16, 42.0f));
    ASSERT_EQ(read({nullptr, ch6.data(), nullptr, nullptr}, 16), 16);
    EXPECT_EQ(ch6[0], static_cast<float>(16 / 32767.0)) << "continues at sample 16";
    EXPECT_EQ(ch6[1], static_cast<float>(6 / 32767.0));
}

// The board's end of a card-to-host pipe, held open as a board holds it.
class PipeBoardEnd {
public:
    explicit PipeBoardEnd(const std::string& path) : fd_(open(path.c_str(), O_RDWR)) {}
    ~PipeBoardEnd() { close_end(); }
    PipeBoardEnd(const PipeBoardEnd&) = delete;
    PipeBoardEnd& operator=(const PipeBoardEnd&) = delete;
    bool ok() const { return fd_ >= 0; }
    bool send(const std::vector<uint8_t>& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t r = write(fd_, bytes.data() + done, bytes.size() - done);
            if (r <= 0)
                return false;
            done += static_cast<size_t>(r);
        }
        return true;
    }
    void close_end()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Receive timeouts: 0 never waits, a positive value waits about that long,
// and stopping while the worker is blocked in the device read is prompt.
// Upper bounds only catch a hang: a loaded machine may be slow.
TEST_F(Streams, ReadTimeoutAndStopWhileTheDeviceReadIsBlocked)
{
    kt::make_plain_board(dir_.path(), 0, true);
    PipeBoardEnd board(dir_.file("xdma0_c2h_0"));
    ASSERT_TRUE(board.ok());
    kt::capture_stdout([&] { dev_ = kovra_open_device("devid:0"); });
    ASSERT_NE(dev_, nullptr);
    ASSERT_NE(rx("CS16", nullptr, 8), nullptr);
    std::vector<int16_t> buf(2 * 4096);
    std::vector<void*> bufs(8, buf.data());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(read(bufs, 4096, 0), 0);
    EXPECT_LT(kt::seconds_since(t0), 5.0) << "timeout 0 does not wait";
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(read(bufs, 4096, 30000), 0);
    EXPECT_GE(kt::seconds_since(t0), 0.029);
    EXPECT_LT(kt::seconds_since(t0), 5.0) << "a bounded wait ends";

    // A frame arriving during a bounded wait is delivered.
    std::thread feeder([&] { board.send(kt::make_frame(word_a)); });
    int r = 0;
    for (int tries = 0; tries < 100 && r == 0; ++tries)
        r = read(bufs, 4096, 500000);
    feeder.join();
    EXPECT_EQ(r, 4096);

    t0 = std::chrono::steady_clock::now();
    kt::capture_stdout([&] { EXPECT_EQ(kovra_deactivate_stream(dev_, s_), 0); });
    EXPECT_LT(kt::seconds_since(t0), 5.0);
}

// Reads until something other than "nothing yet" comes back; a bounded
// number of bounded waits, so a hang fails instead of blocking the suite.
int read_until_not_zero(const std::function<int()>& read_once, int tries = 400)
{
    int r = 0;
    for (int i = 0; i < tries && r == 0; ++i)
        r = read_once();
    return r;
}

// A board that goes away: frames that arrived before are still handed out,
// then every read reports why nothing more comes (whatever its timeout), a
// stop is prompt, and a fresh activation on a live board streams again.
TEST_F(Streams, AReadReportsABoardWhosePipeReachesEndOfData)
{
    kt::make_plain_board(dir_.path(), 0, true);
    auto board = std::make_unique<PipeBoardEnd>(dir_.file("xdma0_c2h_0"));
    ASSERT_TRUE(board->ok());
    kt::capture_stdout([&] { dev_ = kovra_open_device("devid:0"); });
    ASSERT_NE(dev_, nullptr);
    ASSERT_NE(rx("CS16", nullptr, 8), nullptr);
    std::vector<int16_t> buf(2 * 4096);
    std::vector<void*> bufs(8, buf.data());
    std::string err = kt::capture_stderr([&] {
        ASSERT_TRUE(board->send(kt::make_frame(word_a)));
        board->close_end();  // the board's process ends
        EXPECT_EQ(read_until_not_zero([&] { return read(bufs, 4096, 50000); }), 4096) << "what came before";
        EXPECT_EQ(read_until_not_zero([&] { return read(bufs, 4096, 50000); }), KOVRA_ERR_NO_DEVICE);
    });
    EXPECT_NE(err.find("[RX] Stream failed: device read returned end of data"), std::string::npos) << err;
    for (long timeout : {0L, 1000L, -1L})
        EXPECT_EQ(read(bufs, 4096, timeout), KOVRA_ERR_NO_DEVICE) << "timeout " << timeout;

    auto t0 = std::chrono::steady_clock::now();
    kt::capture_stdout([&] { EXPECT_EQ(kovra_deactivate_stream(dev_, s_), 0); });
    EXPECT_LT(kt::seconds_since(t0), 5.0);

    // The board is back: the error belonged to the old activation.
    board = std::make_unique<PipeBoardEnd>(dir_.file("xdma0_c2h_0"));
    kt::capture_stdout([&] { ASSERT_EQ(kovra_activate_stream(dev_, s_), 0); });
    ASSERT_TRUE(board->send(kt::make_frame(word_b)));
    EXPECT_EQ(read_until_not_zero([&] { return read(bufs, 4096, 50000); }), 4096);
    EXPECT_EQ(kt::iq_word(buf[0], buf[1]), word_b(0, 7)) << "all buffers are one: channel 7 wrote last";
}

// A board whose nodes vanish while a plain-file node keeps answering reads:
// noticed by the node's absence, reported as a missing device.
TEST_F(Streams, AReadReportsABoardWhoseNodeVanishes)
{
    open_board(kt::make_frame(word_a));
    ASSERT_NE(rx("CS16", nullptr, 1), nullptr);
    std::vector<int16_t> buf(2 * 4096);
    ASSERT_EQ(read_until_not_zero([&] { return read({buf.data()}, 4096, 50000); }), 4096);
    ASSERT_EQ(unlink(dir_.file("xdma0_c2h_0").c_str()), 0);
    int r = 0;
    std::string err = kt::capture_stderr([&] {
        // The ring may hold up to 32 MiB of frames read before the node went.
        for (int i = 0; i < 20000 && r >= 0; ++i)
            r = read({buf.data()}, 4096, 50000);
    });
    EXPECT_EQ(r, KOVRA_ERR_NO_DEVICE);
    EXPECT_NE(err.find("[RX] Stream failed: device node vanished"), std::string::npos) << err;
    kovra_ringbuf_status st;
    ASSERT_EQ(kovra_get_ringbuf_status(dev_, 1, &st), 0);
    EXPECT_EQ(st.shutdown, 1);
}

}  // namespace
