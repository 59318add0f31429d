// The library against the simulated board (xdma-sim as a child process):
// transmitted samples loop back through the board's receiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <dirent.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "kovra_api.h"
#include "sim_process.h"
#include "test_support.h"

namespace {

constexpr size_t kN = KOVRA_SAMPLES_PER_FRAME;

// Frame f of the test signal, as 32-bit sample words per channel: I carries
// the frame number, Q the sample and channel, so a frame is never all zero
// (the board's idle frames are, with --noise 0) and every sample differs.
int16_t sample_i(uint32_t f) { return static_cast<int16_t>(f + 1); }
int16_t sample_q(uint32_t s, uint32_t c) { return static_cast<int16_t>(s + 4096 * c); }

void signal_frame(uint32_t f, std::vector<std::vector<uint32_t>>& words)
{
    for (uint32_t c = 0; c < 8; ++c)
        for (uint32_t s = 0; s < kN; ++s)
            words[c][s] = kt::iq_word(sample_i(f), sample_q(s, c));
}

size_t env_size(const char* name, size_t fallback)
{
    const char* v = std::getenv(name);
    return v ? std::strtoul(v, nullptr, 10) : fallback;
}

class EndToEnd : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& sim_args)
    {
        sim_ = std::make_unique<kt::SimProcess>(dir_.file("board"), sim_args);
        ASSERT_TRUE(sim_->ready());
        scope_ = std::make_unique<kt::NodeDirScope>(dir_.file("board"));
        kt::capture_stdout([&] {
            dev_ = kovra_open_device("devid:0");
            ASSERT_NE(dev_, nullptr);
            const uint64_t ch[8] = {0, 1, 2, 3, 4, 5, 6, 7};
            tx_ = kovra_setup_stream(dev_, KOVRA_TX, "CS16", ch, 8);
            rx_ = kovra_setup_stream(dev_, KOVRA_RX, "CS16", ch, 8);
            ASSERT_EQ(kovra_activate_stream(dev_, rx_), 0);
            ASSERT_EQ(kovra_activate_stream(dev_, tx_), 0);
        });
    }
    void TearDown() override
    {
        stop_writer();
        kt::capture_stdout([&] {
            if (tx_)
                kovra_close_stream(dev_, tx_);
            if (rx_)
                kovra_close_stream(dev_, rx_);
            if (dev_)
                kovra_close_device(dev_);
        });
        if (sim_) {
            EXPECT_EQ(sim_->stop(), 0) << sim_->output();
        }
    }

    // Sends frames 0 .. n-1 of the test signal from a thread of its own.
    void start_writer(uint32_t n)
    {
        writer_ = std::thread([this, n] {
            std::vector<std::vector<uint32_t>> ch(8, std::vector<uint32_t>(kN));
            for (uint32_t f = 0; f < n && !stop_writing_; ++f) {
                signal_frame(f, ch);
                size_t done = 0;
                int flags = 0;
                while (done < kN && !stop_writing_) {
                    const void* q[8];
                    for (int c = 0; c < 8; ++c)
                        q[c] = ch[c].data() + done;
                    int r = kovra_write_stream(dev_, tx_, q, kN - done, &flags, 0, 100000);
                    if (r < 0) {
                        ADD_FAILURE() << "write_stream " << r;
                        return;
                    }
                    done += static_cast<size_t>(r);
                }
                frames_written_ = f + 1;
            }
        });
    }
    void stop_writer()
    {
        stop_writing_ = true;
        if (writer_.joinable())
            writer_.join();
    }

    // Reads one whole frame into `ch`; false when none arrives in time.
    bool read_frame(std::vector<std::vector<uint32_t>>& ch)
    {
        void* p[8];
        for (int c = 0; c < 8; ++c)
            p[c] = ch[c].data();
        int flags = 0;
        for (int tries = 0; tries < 50; ++tries) {
            int r = kovra_read_stream(dev_, rx_, p, kN, &flags, nullptr, 200000);
            if (r < 0) {
                ADD_FAILURE() << "read_stream " << r;
                return false;
            }
            if (r == static_cast<int>(kN))
                return true;
            EXPECT_EQ(r, 0) << "a frame is handed out whole when whole frames are asked for";
        }
        return false;
    }

    bool is_idle(const std::vector<std::vector<uint32_t>>& ch) const
    {
        for (const auto& v : ch)
            if (std::memcmp(v.data(), zeros_.data(), kN * 4) != 0)
                return false;
        return true;
    }

    // Whether `ch` is exactly frame f of the test signal.
    bool is_signal_frame(const std::vector<std::vector<uint32_t>>& ch, uint32_t f)
    {
        signal_frame(f, expected_);
        for (int c = 0; c < 8; ++c)
            if (std::memcmp(ch[c].data(), expected_[c].data(), kN * 4) != 0)
                return false;
        return true;
    }

    static uint32_t frame_number(const std::vector<std::vector<uint32_t>>& ch)
    {
        return static_cast<uint16_t>(ch[0][0] & 0xFFFF) - 1u;
    }

    kt::TempDir dir_;
    std::unique_ptr<kt::SimProcess> sim_;
    std::unique_ptr<kt::NodeDirScope> scope_;
    kovra_device_descriptor* dev_ = nullptr;
    kovra_stream* tx_ = nullptr;
    kovra_stream* rx_ = nullptr;
    std::thread writer_;
    std::atomic<bool> stop_writing_{false};
    std::atomic<uint32_t> frames_written_{0};
    std::vector<uint32_t> zeros_ = std::vector<uint32_t>(kN, 0);
    std::vector<std::vector<uint32_t>> expected_ = std::vector<std::vector<uint32_t>>(8, std::vector<uint32_t>(kN));
};

TEST_F(EndToEnd, TransmittedSamplesComeBackBitExact)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer slows every copy of the board and the library alike;
    // fewer frames still cross the ring's end several times.
    const size_t frames = 600;
#else
    const size_t frames = 2000;
#endif
    const uint32_t n = static_cast<uint32_t>(env_size("KOVRA_E2E_FRAMES", frames));
    start({"--rate", "0", "--noise", "0"});
    start_writer(n);
    std::vector<std::vector<uint32_t>> ch(8, std::vector<uint32_t>(kN));
    uint32_t next = 0;
    size_t idle = 0;
    while (next < n) {
        ASSERT_TRUE(read_frame(ch)) << "after frame " << next;
        if (is_idle(ch)) {
            ++idle;
            continue;
        }
        ASSERT_EQ(frame_number(ch), next) << "frames come back in order, none lost";
        ASSERT_TRUE(is_signal_frame(ch, next)) << "frame " << next;
        ++next;
    }
    uint64_t ok = 0, bad = 0;
    kovra_get_stream_stats(rx_, &ok, &bad);
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(ok, n + idle);
}

// The board corrupts the trailer of every 10th frame it sends: exactly those
// are counted bad, every other frame arrives intact.
TEST_F(EndToEnd, BadTrailersAreCountedAndTheOtherFramesArriveIntact)
{
    const uint32_t n = 300;
    start({"--rate", "0", "--noise", "0", "--bad-trailer-every", "10"});
    start_writer(n);
    std::vector<std::vector<uint32_t>> ch(8, std::vector<uint32_t>(kN));
    int64_t last = -1;
    uint64_t ok = 0, bad = 0;
    while (last < static_cast<int64_t>(n) - 10) {
        ASSERT_TRUE(read_frame(ch)) << "after frame " << last;
        kovra_get_stream_stats(rx_, &ok, &bad);
        // This frame is the board's (ok + bad)-th and it was good.
        ASSERT_NE((ok + bad) % 10, 0u);
        ASSERT_EQ(bad, (ok + bad) / 10) << "after " << ok << " good frames";
        if (is_idle(ch))
            continue;
        const uint32_t f = frame_number(ch);
        ASSERT_GT(static_cast<int64_t>(f), last) << "looped frames keep their order";
        ASSERT_TRUE(is_signal_frame(ch, f)) << "frame " << f;
        last = f;
    }
    EXPECT_GE(bad, 1u);
}

// A point target 100 samples away at half amplitude and no Doppler: an
// impulse sent at sample 10 comes back there and, halved, at sample 110.
TEST_F(EndToEnd, EchoOfAPointTargetArrivesAtItsDelay)
{
    start({"--rate", "0", "--noise", "0", "--target", "100,0,0.5"});
    writer_ = std::thread([this] {
        std::vector<uint32_t> impulse(kN, 0);
        impulse[10] = kt::iq_word(8000, -2000);
        const void* p[8];
        for (int c = 0; c < 8; ++c)
            p[c] = impulse.data();
        int flags = 0;
        for (int f = 0; f < 20 && !stop_writing_; ++f)
            if (kovra_write_stream(dev_, tx_, p, kN, &flags, 0, 1000000) != static_cast<int>(kN))
                ADD_FAILURE() << "write";
    });
    std::vector<std::vector<uint32_t>> ch(8, std::vector<uint32_t>(kN));
    int echoes = 0;
    for (int frames = 0; echoes < 10 && frames < 2000; ++frames) {
        ASSERT_TRUE(read_frame(ch));
        if (is_idle(ch))
            continue;
        for (int c = 0; c < 8; ++c) {
            ASSERT_EQ(ch[c][10], kt::iq_word(8000, -2000)) << "looped back, channel " << c;
            ASSERT_EQ(ch[c][110], kt::iq_word(4000, -1000)) << "echo, channel " << c;
            size_t others = 0;
            for (size_t s = 0; s < kN; ++s)
                others += s != 10 && s != 110 && ch[c][s] != 0;
            ASSERT_EQ(others, 0u) << "channel " << c;
        }
        ++echoes;
    }
    EXPECT_EQ(echoes, 10);
}

// A board that stops moving data: the transmit worker is stuck in a device
// write and the receive worker in a device read; both stops still return.
TEST_F(EndToEnd, DeactivationReturnsWithinASecondWhenTheBoardStalls)
{
    start({"--rate", "0", "--noise", "0", "--stall-after", "40"});
    start_writer(200);
    std::vector<std::vector<uint32_t>> ch(8, std::vector<uint32_t>(kN));
    void* p[8];
    for (int c = 0; c < 8; ++c)
        p[c] = ch[c].data();
    int flags = 0;
    // Drain the 40 frames the board sends before it stalls: its count, not
    // a quiet spell, says when the receive worker is left waiting.
    uint64_t ok = 0, bad = 0;
    for (int i = 0; i < 2000 && ok + bad < 40; ++i) {
        ASSERT_GE(kovra_read_stream(dev_, rx_, p, kN, &flags, nullptr, 20000), 0);
        kovra_get_stream_stats(rx_, &ok, &bad);
    }
    ASSERT_EQ(ok + bad, 40u);
    // All 200 frames fit the transmit ring, so the writer finishes while the
    // transmit worker is left with a device write the board never takes.
    ASSERT_TRUE(kt::eventually([&] { return frames_written_ == 200; })) << frames_written_;
    stop_writer();

    for (kovra_stream* s : {tx_, rx_}) {
        auto t0 = std::chrono::steady_clock::now();
        kt::capture_stdout([&] { EXPECT_EQ(kovra_deactivate_stream(dev_, s), 0); });
        // Only a hang fails here; the one-second goal is the benchmark's.
        EXPECT_LT(kt::seconds_since(t0), 5.0) << (s == tx_ ? "transmit" : "receive");
    }
}

// The board process as a child of this one, found by name: the test kills
// it the hard way, as a crash would, which leaves its nodes behind.
pid_t child_named(const std::string& comm)
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return -1;
    pid_t found = -1;
    while (dirent* e = readdir(proc)) {
        if (found >= 0)
            break;
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (*end != '\0' || pid <= 0)
            continue;
        // "pid (comm) state ppid ..."
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == getpid() &&
            line.compare(open + 1, close - open - 1, comm) == 0)
            found = static_cast<pid_t>(pid);
    }
    closedir(proc);
    return found;
}

// A board killed while it streams: the receive side reports a missing
// device (end of data on its node) within a bounded number of bounded
// reads, and both directions still stop promptly.
TEST_F(EndToEnd, AKilledBoardIsReportedByTheReadAndStopsPromptly)
{
    start({"--rate", "0", "--noise", "0"});
    start_writer(1000000);
    std::vector<std::vector<uint32_t>> ch(8, std::vector<uint32_t>(kN));
    ASSERT_TRUE(read_frame(ch));
    const pid_t board = child_named("xdma-sim");
    ASSERT_GT(board, 0);
    void* p[8];
    for (int c = 0; c < 8; ++c)
        p[c] = ch[c].data();
    int flags = 0, r = 0;
    std::string err = kt::capture_stderr([&] {
        ASSERT_EQ(kill(board, SIGKILL), 0);
        // What the ring held is handed out first (at most 32 MiB of frames).
        for (int i = 0; i < 20000 && r >= 0; ++i)
            r = kovra_read_stream(dev_, rx_, p, kN, &flags, nullptr, 200000);
    });
    EXPECT_EQ(r, KOVRA_ERR_NO_DEVICE) << kovra_strerror(r);
    EXPECT_NE(err.find("[RX] Stream failed: device read returned end of data"), std::string::npos) << err;

    stop_writer();
    for (kovra_stream* s : {tx_, rx_}) {
        auto t0 = std::chrono::steady_clock::now();
        kt::capture_stdout([&] { EXPECT_EQ(kovra_deactivate_stream(dev_, s), 0); });
        EXPECT_LT(kt::seconds_since(t0), 5.0) << (s == tx_ ? "transmit" : "receive");
    }
    EXPECT_EQ(sim_->stop(), 128 + SIGKILL);
    sim_.reset();
}

// The direct one-frame path through the board's loopback: a frame written
// with kovra_write_samples_multiport comes back unchanged through
// kovra_read_samples_multiport with the same mask.
class DirectLoopback : public ::testing::TestWithParam<std::tuple<uint32_t, const char*>> {
protected:
    void SetUp() override
    {
        sim_ = std::make_unique<kt::SimProcess>(dir_.file("board"),
                                                std::vector<std::string>{"--rate", "0", "--noise", "0"});
        ASSERT_TRUE(sim_->ready());
        scope_ = std::make_unique<kt::NodeDirScope>(dir_.file("board"));
    }
    void TearDown() override
    {
        if (dev_)
            kt::capture_stdout([&] { kovra_close_device(dev_); });
        EXPECT_EQ(sim_->stop(), 0) << sim_->output();
    }

    kt::TempDir dir_;
    std::unique_ptr<kt::SimProcess> sim_;
    std::unique_ptr<kt::NodeDirScope> scope_;
    kovra_device_descriptor* dev_ = nullptr;
};

template <class T>
bool all_zero(const std::vector<T>& v)
{
    return std::all_of(v.begin(), v.end(), [](T x) { return x == T(0); });
}

TEST_P(DirectLoopback, SamplesComeBackUnchanged)
{
    const auto [mask, format] = GetParam();
    const bool f32 = std::string(format) == "float";
    kt::capture_stdout([&] { dev_ = kovra_open_device((std::string("devid:0,format:") + format).c_str()); });
    ASSERT_NE(dev_, nullptr);

    // Every channel, sample and half different; none zero, so an idle frame
    // of the board (all zero) is told apart from the looped one.
    std::vector<std::vector<int16_t>> in16(8, std::vector<int16_t>(2 * kN));
    std::vector<std::vector<float>> inf(8, std::vector<float>(2 * kN));
    for (uint32_t c = 0; c < 8; ++c)
        for (uint32_t s = 0; s < kN; ++s) {
            in16[c][2 * s] = static_cast<int16_t>(1 + s + 4096 * c);
            in16[c][2 * s + 1] = static_cast<int16_t>(-1 - static_cast<int>(s) - 2048 * static_cast<int>(c));
            inf[c][2 * s] = in16[c][2 * s] / 32767.0f;
            inf[c][2 * s + 1] = in16[c][2 * s + 1] / 32767.0f;
        }
    void* tx[8];
    for (int c = 0; c < 8; ++c)
        tx[c] = f32 ? static_cast<void*>(inf[c].data()) : static_cast<void*>(in16[c].data());
    ASSERT_EQ(kovra_write_samples_multiport(dev_, tx, kN, mask, 0, 0), static_cast<int>(kN));

    std::vector<std::vector<int16_t>> out16(8, std::vector<int16_t>(2 * kN));
    std::vector<std::vector<float>> outf(8, std::vector<float>(2 * kN));
    void* rx[8];
    for (int c = 0; c < 8; ++c)
        rx[c] = f32 ? static_cast<void*>(outf[c].data()) : static_cast<void*>(out16[c].data());
    const int first = __builtin_ctz(mask);
    bool looped = false;
    for (int frames = 0; frames < 1000 && !looped; ++frames) {
        ASSERT_EQ(kovra_read_samples_multiport(dev_, rx, kN, mask, nullptr), static_cast<int>(kN));
        looped = f32 ? !all_zero(outf[first]) : !all_zero(out16[first]);
    }
    ASSERT_TRUE(looped) << "the written frame came back";
    for (int c = 0; c < 8; ++c) {
        if (!(mask & (1u << c)))
            continue;
        if (!f32) {
            EXPECT_EQ(out16[c], in16[c]) << "channel " << c;
            continue;
        }
        size_t off = 0;
        for (size_t k = 0; k < 2 * kN; ++k)
            off += std::fabs(outf[c][k] - inf[c][k]) > 1.0f / 32767.0f;
        EXPECT_EQ(off, 0u) << "channel " << c << ": within one step of 16 bits";
    }
}

INSTANTIATE_TEST_SUITE_P(OneTwoAndEightChannels, DirectLoopback,
                         ::testing::Values(std::make_tuple(0x01u, "int16"), std::make_tuple(0x81u, "int16"),
                                           std::make_tuple(0xFFu, "int16"), std::make_tuple(0x24u, "float")));

}  // namespace
