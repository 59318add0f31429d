// The performance-counter test on nodes that cannot take its requests, and
// without a node: it reports and returns, the process goes on.
#include "board_files.h"
#include "performance.h"
#include "xdma_perf_ioctl.h"

#include <cerrno>
#include <cstddef>

using dmatest::BoardFiles;
using dmatest::ConsoleCapture;

namespace {

// These checks pin the record exchanged with the driver: 4 × 4 + 3 × 8 = 40 bytes, with the
// counters starting after the four 32-bit words, at offset 16.
static_assert(sizeof(xdma_performance_ioctl) == 40, "the driver's record is 4 x u32 + 3 x u64");
static_assert(offsetof(xdma_performance_ioctl, clock_cycle_count) == 16, "counters follow the four words");

TEST(PerformanceTest, RequestsRefusedByTheNodePrintTheThreeBlocksInOrderAndFail)
{
    BoardFiles board;
    // An empty regular file stands in for the node, and the /dev path below is expected to find it
    // in the board directory. ioctl on a regular file fails with ENOTTY, the error expected back.
    board.make_file("xdma0_h2c_0", 0);
    ConsoleCapture console;
    // Size 32768 prints as 0x00008000. With no request honored, every counter prints 0 and
    // iterations stays 0.
    const int rc = xdma_performance("/dev/xdma0_h2c_0", 32768, 1);
    EXPECT_EQ(console.out(),
              "device = /dev/xdma0_h2c_0, size = 0x00008000, count = 1\n"
              "ioctl(..., IOCTL_XDMA_PERF_START) = -1\n"
              "ioctl(..., IOCTL_XDMA_PERF_GET) = -1\n"
              "perf.transfer_size = 32768\n"
              "perf.iterations = 0\n"
              "(data transferred = 0 bytes)\n"
              "perf.clock_cycle_count = 0\n"
              "perf.data_cycle_count = 0\n"
              "ioctl(..., IOCTL_XDMA_PERF_STOP) = -1\n"
              "perf.transfer_size = 32768 bytes\n"
              "perf.iterations = 0\n"
              "(data transferred = 0 bytes)\n"
              "perf.clock_cycle_count = 0\n"
              "perf.data_cycle_count = 0\n"
              "perf.pending_count = 0\n");
    EXPECT_EQ(console.err(), "");
    // Nothing was measured, so the test did not pass.
    EXPECT_EQ(rc, -ENOTTY);
}

TEST(PerformanceTest, MissingNodeReturnsNonZeroAndTheProcessLives)
{
    BoardFiles board;
    ConsoleCapture console;
    // The board directory has no node, so the open fails. The error comes back as -ENOENT, and
    // only the header line and the failure line are printed.
    const int rc = xdma_performance("/dev/xdma0_c2h_0", 32768, 1);
    EXPECT_EQ(rc, -ENOENT);
    EXPECT_EQ(console.out(), "device = /dev/xdma0_c2h_0, size = 0x00008000, count = 1\n");
    EXPECT_EQ(console.err(),
              "FAILURE: Could not open /dev/xdma0_c2h_0. Make sure xdma device driver is loaded and you have access "
              "rights (maybe use sudo?).\n");
}

}  // namespace
