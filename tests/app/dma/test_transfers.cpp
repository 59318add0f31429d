// The transfer tools with plain files and named pipes as the board's stream
// nodes and a plain file as its register window.
#include "board_files.h"
#include "dma_from_device.h"
#include "dma_to_device.h"
#include "reg_rw.h"
#include "savesubframe.h"
#include "sim_process.h"

#include <cerrno>
#include <memory>
#include <sys/stat.h>

using dmatest::BoardFiles;
using dmatest::ConsoleCapture;

namespace {

// Each Transfers test runs twice: once with the stream nodes as plain files and once as named
// pipes (see the instantiation below).
enum class Node { PlainFile, NamedPipe };

// The helpers offer, sink and taken hide how the two node kinds differ. The tests only name a node
// and the bytes they expect.
class Transfers : public ::testing::TestWithParam<Node> {
protected:
    void SetUp() override { board.add_register_nodes(); }
    // TearDown runs even after a failed assertion. It closes the pipe only if make_pipe opened
    // one, then calls cleanup_mmap.
    void TearDown() override
    {
        if (pipe_fd >= 0)
            close(pipe_fd);
        cleanup_mmap();
    }

    // The stream node holding `bytes` ready to be read.
    void offer(const std::string& node, const std::vector<uint8_t>& bytes)
    {
        // A plain file is simply filled. For a pipe, the bytes go into its buffer through the held
        // descriptor, so they must fit there. The only reader is the tool under test, run later on
        // this same thread.
        if (GetParam() == Node::PlainFile) {
            board.write_bytes(node, bytes);
            return;
        }
        make_pipe(node);
        // A fatal assertion here only leaves offer, not the test, so a failed write still lets the
        // test body run on.
        ASSERT_EQ(write(pipe_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // An empty stream node to be written to.
    void sink(const std::string& node)
    {
        // A plain file starts empty. A pipe starts with nothing queued.
        if (GetParam() == Node::PlainFile)
            board.make_file(node, 0);
        else
            make_pipe(node);
    }
    // Gives back what the tool wrote into the node. For a pipe, `expected` sizes the read buffer.
    std::vector<uint8_t> taken(const std::string& node, size_t expected)
    {
        if (GetParam() == Node::PlainFile)
            return board.read_bytes(node);
        // One byte more than expected, so any surplus the tool wrote shows up as a size mismatch
        // instead of being cut off.
        std::vector<uint8_t> out(expected + 1);
        // The fixture holds the write side open, so a blocking read on an empty pipe would never
        // return. With O_NONBLOCK it fails at once instead.
        fcntl(pipe_fd, F_SETFL, O_NONBLOCK);
        const ssize_t r = read(pipe_fd, out.data(), out.size());
        // A failed or empty read gives an empty vector. For example, ShortInputFileMakesNoTransfer
        // expects exactly that.
        out.resize(r > 0 ? static_cast<size_t>(r) : 0);
        return out;
    }

    BoardFiles board;
    // Stays -1 in PlainFile runs. Each test makes at most one pipe, since a second make_pipe would
    // overwrite this descriptor.
    int pipe_fd = -1;

private:
    // Held open read-write so that neither side waits for a peer.
    void make_pipe(const std::string& node)
    {
        // The test fails here if a file of that name already exists, since mkfifo will not replace
        // it.
        ASSERT_EQ(mkfifo(board.path(node).c_str(), 0666), 0);
        pipe_fd = open(board.path(node).c_str(), O_RDWR);
        ASSERT_GE(pipe_fd, 0);
    }
};

// Reads 1024 of the 4096 bytes offered. Both registers are preset to 0x77, so the final words 1
// and 0 can only come from the tool's own writes.
TEST_P(Transfers, FromDeviceWritesExactlyTheSizeAndStrobesTheTwoRegistersAroundTheRead)
{
    const auto card = dmatest::pattern(4096);
    offer("xdma0_c2h_0", card);
    board.set_word("xdma0_user", 0x100, 0x77);
    board.set_word("xdma0_user", 0x200, 0x77);
    const std::string out = board.path("received.bin");

    ConsoleCapture console;
    EXPECT_EQ(dma_from_device("/dev/xdma0_c2h_0", out.c_str(), 1024), 0);
    EXPECT_EQ(console.err(), "");
    EXPECT_EQ(BoardFiles::read_path(out), std::vector<uint8_t>(card.begin(), card.begin() + 1024));

    std::vector<std::string> strobes;
    // `rfind(prefix, 0) == 0` is a prefix test. Each strobe line is cut at " (" so that only the
    // value and address are compared.
    for (const auto& line : dmatest::lines(console.out()))
        if (line.rfind("Write 32-bits value ", 0) == 0)
            strobes.push_back(line.substr(0, line.find(" (")));
    const std::vector<std::string> expected = {
        "Write 32-bits value 0x00000000 to 0x100", "Write 32-bits value 0x00000001 to 0x200",
        "Write 32-bits value 0x00000001 to 0x100", "Write 32-bits value 0x00000000 to 0x200"};
    EXPECT_EQ(strobes, expected);
    // The register node is opened four times, once for each of the four strobe writes above.
    EXPECT_EQ(dmatest::count_of(console.out(), "character device /dev/xdma0_user opened.\n"), 4u);
    EXPECT_EQ(board.word("xdma0_user", 0x100), 1u);
    EXPECT_EQ(board.word("xdma0_user", 0x200), 0u);
    EXPECT_NE(console.out().find("/dev/xdma0_c2h_0 ** Average BW = 1024, "), std::string::npos) << console.out();
}

// 300 of 1024 bytes: the tool reports the shortfall both in hex (0x12c/0x400) and in decimal, and
// returns -EIO. The output file still holds the 300 bytes that came.
TEST_P(Transfers, ShortDeviceGivesUnderflowAndMinusFiveAndKeepsWhatCame)
{
    const auto card = dmatest::pattern(300);
    offer("xdma0_c2h_0", card);
    const std::string out = board.path("received.bin");

    ConsoleCapture console;
    EXPECT_EQ(dma_from_device("/dev/xdma0_c2h_0", out.c_str(), 1024), -EIO);
    EXPECT_EQ(console.err(),
              "/dev/xdma0_c2h_0, read underflow 0x12c/0x400 @ 0x0.\n"
              "#0: underflow 300/1024.\n");
    EXPECT_EQ(console.out().find("Average BW"), std::string::npos);
    EXPECT_EQ(BoardFiles::read_path(out), card);
    // The register was never preset here, so its final 1 shows the closing strobe still runs after
    // a short read.
    EXPECT_EQ(board.word("xdma0_user", 0x100), 1u);
}

TEST_P(Transfers, ToDeviceWritesTheWholeFile)
{
    const auto data = dmatest::pattern(2048, 9);
    sink("xdma0_h2c_0");
    const std::string in = board.path("send.bin");
    board.write_bytes("send.bin", data);

    ConsoleCapture console;
    EXPECT_EQ(dma_to_device("/dev/xdma0_h2c_0", in.c_str(), data.size()), 0);
    EXPECT_EQ(console.err(), "");
    EXPECT_EQ(console.out().rfind("/dev/xdma0_h2c_0 ** Average BW = 2048, ", 0), 0u) << console.out();
    EXPECT_EQ(taken("xdma0_h2c_0", data.size()), data);
}

// The input file has 100 bytes against the 1024 requested, so the underflow message names the
// input file. Nothing goes to stdout and nothing reaches the node.
TEST_P(Transfers, ShortInputFileMakesNoTransfer)
{
    sink("xdma0_h2c_0");
    const std::string in = board.path("send.bin");
    board.write_bytes("send.bin", dmatest::pattern(100));

    ConsoleCapture console;
    EXPECT_EQ(dma_to_device("/dev/xdma0_h2c_0", in.c_str(), 1024), -EIO);
    EXPECT_EQ(console.err(), board.path("send.bin") + ", read underflow 0x64/0x400 @ 0x0.\n");
    EXPECT_EQ(console.out(), "");
    EXPECT_TRUE(taken("xdma0_h2c_0", 1024).empty());
}

// The name generator turns the parameter into readable test names ending in PlainFile or
// NamedPipe.
INSTANTIATE_TEST_SUITE_P(StreamNodes, Transfers, ::testing::Values(Node::PlainFile, Node::NamedPipe),
                         [](const auto& info) { return info.param == Node::PlainFile ? "PlainFile" : "NamedPipe"; });

class TransferFailures : public ::testing::Test {
protected:
    void SetUp() override { board.add_register_nodes(); }
    void TearDown() override { cleanup_mmap(); }
    BoardFiles board;
};

// No stream node exists at first, so the device open fails with ENOENT and -EINVAL comes back
// before any register strobe.
TEST_F(TransferFailures, UnopenableNodesAndFilesGiveMinus22AndTouchNothing)
{
    const std::string out = board.path("received.bin");
    const std::string in = board.path("send.bin");
    board.write_bytes("send.bin", dmatest::pattern(64));
    {
        ConsoleCapture console;
        EXPECT_EQ(dma_from_device("/dev/xdma0_c2h_0", out.c_str(), 1024), -EINVAL);
        EXPECT_EQ(console.err(), "unable to open device /dev/xdma0_c2h_0, -1.\nopen device: No such file or directory\n");
        EXPECT_EQ(console.out(), "");  // no register strobe without a device
    }
    struct stat st;
    // A failed stat shows the output file was never created: the device is opened before the
    // output file.
    EXPECT_NE(stat(out.c_str(), &st), 0);
    {
        ConsoleCapture console;
        EXPECT_EQ(dma_to_device("/dev/xdma0_h2c_0", in.c_str(), 64), -EINVAL);
    }
    // With the nodes present, the remaining failures must come from the input or output file. The
    // h2c node must stay empty through all of them.
    board.make_file("xdma0_h2c_0", 0);
    board.write_bytes("xdma0_c2h_0", dmatest::pattern(64));
    {
        ConsoleCapture console;
        EXPECT_EQ(dma_to_device("/dev/xdma0_h2c_0", board.path("missing.bin").c_str(), 64), -EINVAL);
        EXPECT_EQ(console.err(), "unable to open input file " + board.path("missing.bin") +
                                     ", -1.\nopen input file: No such file or directory\n");
    }
    {
        ConsoleCapture console;
        EXPECT_EQ(dma_from_device("/dev/xdma0_c2h_0", board.path("no/such/dir.bin").c_str(), 64), -EINVAL);
        EXPECT_EQ(console.err(), "unable to open output file " + board.path("no/such/dir.bin") +
                                     ", -1.\nopen output file: No such file or directory\n");
        EXPECT_EQ(console.out(), "");
    }
    EXPECT_EQ(board.read_bytes("xdma0_h2c_0").size(), 0u);
}

// Aperture 4096 is refused, and so are fifth arguments of 4097 and 8192, which are above 4096.
// Nothing may reach the node.
TEST_F(TransferFailures, ApertureAndOversizedPageOffsetAreRefused)
{
    board.make_file("xdma0_h2c_0", 0);
    board.write_bytes("send.bin", dmatest::pattern(64));
    ConsoleCapture console;
    EXPECT_EQ(test_dma("/dev/xdma0_h2c_0", 0, 4096, 64, 0, 1, board.path("send.bin").c_str(), nullptr), -EINVAL);
    EXPECT_EQ(test_dma("/dev/xdma0_h2c_0", 0, 0, 64, 4097, 1, board.path("send.bin").c_str(), nullptr), -EINVAL);
    EXPECT_EQ(test_dma("/dev/xdma0_c2h_0", 0, 0, 64, 8192, 1, nullptr), -EINVAL);
    EXPECT_EQ(board.read_bytes("xdma0_h2c_0").size(), 0u);
}

// A card address of 0x1000 and 512 bytes make the plain file grow to 4608 bytes, with the data at
// offset 4096. Three repetitions give 1536 bytes in the output file, one copy per transfer.
TEST_F(TransferFailures, WriteFormRepeatsTheTransferAtItsCardAddressAndKeepsEachInTheOutputFile)
{
    board.make_file("xdma0_h2c_0", 0);
    const auto data = dmatest::pattern(512, 3);
    board.write_bytes("send.bin", data);
    const std::string out = board.path("copy.bin");
    ConsoleCapture console;
    EXPECT_EQ(test_dma("/dev/xdma0_h2c_0", 0x1000, 0, 512, 100, 3, board.path("send.bin").c_str(), out.c_str()), 0);
    const auto card = board.read_bytes("xdma0_h2c_0");
    ASSERT_EQ(card.size(), 0x1000u + 512);
    EXPECT_EQ(std::vector<uint8_t>(card.begin() + 0x1000, card.end()), data);
    std::vector<uint8_t> thrice;
    for (int i = 0; i < 3; ++i)
        thrice.insert(thrice.end(), data.begin(), data.end());
    EXPECT_EQ(BoardFiles::read_path(out), thrice);
}

// The node has 3000000 bytes for subframes of 2400000. Subframe #0 is whole, #1 gets 600000, and
// later ones get nothing, at least up to #799. Everything is appended after the existing 0xAB
// byte.
TEST_F(TransferFailures, SubframeCaptureAppendsWhatCameAndKeepsItsNodeOpen)
{
    const size_t subframe = 2400000;
    const auto card = dmatest::pattern(subframe + 600000, 5);
    board.write_bytes("xdma0_c2h_0", card);
    const std::string out = board.path("subframes.bin");
    board.write_bytes("subframes.bin", {0xAB});
    {
        ConsoleCapture console;
        EXPECT_EQ(savesubframe(out.c_str(), 0), -EIO);
        EXPECT_NE(console.err().find("#1: underflow 600000/2400000.\n"), std::string::npos);
        EXPECT_NE(console.err().find("#799: underflow 0/2400000.\n"), std::string::npos);
        EXPECT_EQ(console.out(), "");
    }
    EXPECT_TRUE(savesubframe_device_open());
    auto expected = card;
    expected.insert(expected.begin(), 0xAB);
    EXPECT_EQ(BoardFiles::read_path(out), expected);

    // The kept descriptor stands at the end of what the node had.
    ASSERT_EQ(unlink(board.path("xdma0_c2h_0").c_str()), 0);
    {
        ConsoleCapture console;
        EXPECT_EQ(savesubframe(out.c_str(), 0), -EIO);
    }
    EXPECT_EQ(BoardFiles::read_path(out).size(), expected.size());

    // Only after release does the next call reopen the node, and that open now fails. The final
    // release leaves no descriptor open for later tests.
    savesubframe_release();
    EXPECT_FALSE(savesubframe_device_open());
    ConsoleCapture console;
    EXPECT_EQ(savesubframe(out.c_str(), 0), -EINVAL);
    EXPECT_EQ(console.err(), "unable to open device /dev/xdma0_c2h_0, -1.\nopen device: No such file or directory\n");
    savesubframe_release();
}

// The board itself sees the four register writes of one receive.
TEST(TransfersWithSimulator, BoardCountsTheFourStrobesOfOneReceive)
{
    BoardFiles board;
    // The simulator is given the board directory and "--rate 100". The test waits for ready()
    // before starting the transfer.
    auto sim = std::make_unique<kt::SimProcess>(board.dir(), std::vector<std::string>{"--rate", "100"});
    ASSERT_TRUE(sim->ready());
    const std::string out = board.path("received.bin");
    {
        ConsoleCapture console;
        EXPECT_EQ(dma_from_device("/dev/xdma0_c2h_0", out.c_str(), 1024), 0);
    }
    EXPECT_EQ(BoardFiles::read_path(out).size(), 1024u);
    // The register count is checked in the simulator's output only after stop() has returned 0, so
    // the process has ended.
    EXPECT_EQ(sim->stop(), 0);
    EXPECT_NE(sim->output().find("xdma-sim: register writes=4\n"), std::string::npos) << sim->output();
}

}  // namespace
