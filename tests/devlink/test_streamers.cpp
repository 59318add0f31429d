/*
 * Tests the receive and transmit streamers a RadarDevice hands out, against the fixture's node
 * folder. Sends and receives take a card offset: offset 0 means where the descriptor stands, and
 * any other value is a card address. The tests cover short counts at the end of the data, refused
 * arguments as -EINVAL, and pipe nodes that refuse any address with -ESPIPE. They also show that a
 * streamer kept after its device is closed, moved or destroyed gets -EBADF instead of reaching
 * whatever file reuses the descriptor.
 */
#include "node_dir.h"
#include "radar_device.h"

#include <cerrno>
#include <fcntl.h>
#include <numeric>
#include <unistd.h>

using devlink::RadarDevice;

namespace {

// The bytes wrap past 255 as uint8_t, so counting(4, 254) gives 254, 255, 0, 1.
std::vector<uint8_t> counting(size_t n, uint8_t start = 0)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), start);
    return v;
}

}  // namespace

using StreamerTest = NodeDirTest;

// A send at offset 0 goes where the descriptor stands: a caller streaming
// buffer after buffer at 0 gets them one behind the other; any other offset
// is a card address.
TEST_F(StreamerTest, SendsLandAtTheirCardOffsetsAndOffsetZeroFollowsThePreviousSend)
{
    struct Send {
        size_t size;
        int64_t offset;
        uint8_t first;  // the bytes count up from here
    };
    struct Case {
        const char* name;
        std::vector<Send> sends;
        // Only the size and first fields of each expected Send are used here; the pair's first
        // member is the card address.
        std::vector<std::pair<size_t, Send>> expected;  // where each block lands
        size_t card_size;
    };
    // In the third case, 16 bytes go to 0..15, 8 bytes go to 100..107 with zeros in between, and
    // the final send at offset 0 continues at 108, making the file 112 bytes.
    const Case cases[] = {
        {"payload then marker behind it", {{1024, 0, 0}, {64, 1024, 0xAB}}, {{0, {1024, 0, 0}}, {1024, {64, 0, 0xAB}}}, 1088},
        {"two sends at 0 follow each other", {{100, 0, 1}, {50, 0, 200}}, {{0, {100, 0, 1}}, {100, {50, 0, 200}}}, 150},
        {"0 after an address goes behind it", {{16, 0, 0}, {8, 100, 50}, {4, 0, 90}},
         {{0, {16, 0, 0}}, {100, {8, 0, 50}}, {108, {4, 0, 90}}}, 112},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // make_all_files truncates the nodes, so every case starts from an empty transmit node.
        make_all_files();
        RadarDevice dev;
        ASSERT_EQ(dev.open("/dev/xdma0"), 0);
        auto tx = dev.get_tx_stream();
        ASSERT_TRUE(tx);
        for (const auto& s : c.sends) {
            const auto data = counting(s.size, s.first);
            // A send returns the number of bytes it wrote, as int64_t.
            EXPECT_EQ(tx->send(data.data(), data.size(), s.offset), static_cast<int64_t>(s.size));
        }
        const auto h2c = contents("xdma0_h2c_0");
        ASSERT_EQ(h2c.size(), c.card_size);
        for (const auto& [at, block] : c.expected)
            EXPECT_EQ(std::vector<uint8_t>(h2c.begin() + static_cast<ptrdiff_t>(at),
                                           h2c.begin() + static_cast<ptrdiff_t>(at + block.size)),
                      counting(block.size, block.first))
                << "block at " << at;
    }
}

TEST_F(StreamerTest, ReceivesFromTheirCardOffsetsAndReturnsShortCounts)
{
    make_file("xdma0_c2h_0", counting(256));
    make_file("xdma0_h2c_0");
    make_file("xdma0_user");
    RadarDevice dev;
    ASSERT_EQ(dev.open("/dev/xdma0"), 0);
    auto rx = dev.get_rx_stream();
    ASSERT_TRUE(rx);

    struct Case {
        size_t size;
        int64_t offset;
        int64_t expected;
    };
    // At offset 240, a request for 64 bytes from the 256-byte node gets only the 16 bytes that are
    // left, and requests at or past the end get 0.
    const Case cases[] = {{16, 0, 16}, {16, 100, 16}, {16, 0, 16}, {64, 240, 16}, {8, 256, 0}, {8, 4096, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " at " << c.offset);
        std::vector<uint8_t> buf(c.size, 0xFF);
        ASSERT_EQ(rx->recv(buf.data(), buf.size(), c.offset), c.expected);
        for (int64_t i = 0; i < c.expected; ++i)
            EXPECT_EQ(buf[static_cast<size_t>(i)], static_cast<uint8_t>(c.offset + i));
    }
}

TEST_F(StreamerTest, BadArgumentsAreMinusErrno)
{
    make_all_files();
    RadarDevice dev;
    ASSERT_EQ(dev.open("/dev/xdma0"), 0);
    auto rx = dev.get_rx_stream();
    auto tx = dev.get_tx_stream();
    uint8_t byte = 1;
    // A null buffer with a non-zero size, or any negative offset, is refused with -EINVAL.
    EXPECT_EQ(rx->recv(nullptr, 16, 0), -EINVAL);
    EXPECT_EQ(tx->send(nullptr, 16, 0), -EINVAL);
    EXPECT_EQ(rx->recv(&byte, 1, -1), -EINVAL);
    EXPECT_EQ(tx->send(&byte, 1, -1), -EINVAL);
    // A zero-length request returns 0 even with a null buffer.
    EXPECT_EQ(rx->recv(nullptr, 0, 0), 0);
    EXPECT_EQ(tx->send(nullptr, 0, 0), 0);
    // The refused sends wrote nothing.
    EXPECT_EQ(contents("xdma0_h2c_0").size(), 0u);
}

// The simulated board's channels are named pipes: they cannot seek.
TEST_F(StreamerTest, PipeChannelsTakeOffsetZeroWhereTheStreamStandsAndRefuseAnyOther)
{
    make_fifo("xdma0_c2h_0");
    make_fifo("xdma0_h2c_0");
    make_file("xdma0_user", std::vector<uint8_t>(16, 0));
    RadarDevice dev;
    ASSERT_EQ(dev.open("/dev/xdma0"), 0);
    auto rx = dev.get_rx_stream();
    auto tx = dev.get_tx_stream();

    // The board's side of each pipe.
    const int board_c2h = ::open(path("xdma0_c2h_0").c_str(), O_WRONLY | O_NONBLOCK);
    const int board_h2c = ::open(path("xdma0_h2c_0").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(board_c2h, 0);
    ASSERT_GE(board_h2c, 0);

    const auto frame = counting(40, 10);
    // Queues 40 bytes, of which the two receives below take 32.
    ASSERT_EQ(::write(board_c2h, frame.data(), frame.size()), 40);
    std::vector<uint8_t> got(32, 0);
    EXPECT_EQ(rx->recv(got.data(), 16, 0), 16);
    // An address a stream cannot go to takes nothing from it.
    EXPECT_EQ(rx->recv(got.data() + 16, 16, 512), -ESPIPE);
    EXPECT_EQ(rx->recv(got.data() + 16, 16, 0), 16);
    // The refused receive took nothing, so both halves arrive in order.
    EXPECT_EQ(got, std::vector<uint8_t>(frame.begin(), frame.begin() + 32));

    const auto payload = counting(100);
    EXPECT_EQ(tx->send(payload.data(), payload.size(), 0), 100);
    // The refused send puts nothing into the pipe, which the read of up to 300 bytes below shows
    // by getting only 100.
    EXPECT_EQ(tx->send(payload.data(), payload.size(), 1024), -ESPIPE);
    std::vector<uint8_t> seen(300, 0);
    EXPECT_EQ(::read(board_h2c, seen.data(), seen.size()), 100);  // nothing of the refused send
    seen.resize(100);
    EXPECT_EQ(seen, payload);

    ::close(board_c2h);
    ::close(board_h2c);
}

TEST_F(StreamerTest, StreamerKeptPastCloseCannotReachAFileThatReusesItsDescriptor)
{
    make_all_files();
    auto dev = std::make_unique<RadarDevice>();
    ASSERT_EQ(dev->open("/dev/xdma0"), 0);
    auto tx = dev->get_tx_stream();
    auto rx = dev->get_rx_stream();
    // The streamers stay alive after the device closes their nodes.
    dev->close();

    // The lowest free numbers come back first, so these most likely take
    // the device's.
    make_file("other_a", {1, 2, 3, 4});
    make_file("other_b", {1, 2, 3, 4});
    const int a = ::open(path("other_a").c_str(), O_RDWR);
    const int b = ::open(path("other_b").c_str(), O_RDWR);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);

    const std::vector<uint8_t> junk(4, 0xEE);
    std::vector<uint8_t> buf(4, 0);
    // Neither streamer writes to or reads from the reused descriptors; both report -EBADF.
    EXPECT_EQ(tx->send(junk.data(), junk.size(), 0), -EBADF);
    EXPECT_EQ(rx->recv(buf.data(), buf.size(), 0), -EBADF);
    EXPECT_EQ(contents("other_a"), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(contents("other_b"), (std::vector<uint8_t>{1, 2, 3, 4}));
    ::close(a);
    ::close(b);

    // Also after the device itself is gone.
    ASSERT_EQ(dev->open("/dev/xdma0"), 0);
    tx = dev->get_tx_stream();
    // Destroying the device has the same effect on a streamer that outlives it.
    dev.reset();
    EXPECT_EQ(tx->send(junk.data(), junk.size(), 0), -EBADF);
}

TEST_F(StreamerTest, StreamerFollowsItsDeviceThroughAMove)
{
    make_all_files();
    RadarDevice source;
    ASSERT_EQ(source.open("/dev/xdma0"), 0);
    auto tx = source.get_tx_stream();
    RadarDevice target(std::move(source));
    source.close();  // closes nothing: the source owns nothing now
    const std::vector<uint8_t> data{9, 8, 7};
    // The streamer taken before the move now sends through the target's node.
    EXPECT_EQ(tx->send(data.data(), data.size(), 0), 3);
    EXPECT_EQ(contents("xdma0_h2c_0"), data);
    target.close();
    // Once the target closes, the streamer reports -EBADF.
    EXPECT_EQ(tx->send(data.data(), data.size(), 0), -EBADF);
}
