// The demos against the board simulator, whose channels are named pipes.

#include "run_program.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <regex>

// The simulator's card-to-host channel is a stream, so the demo may get fewer bytes than it asks
// for; any count from 1 to 256 passes.
TEST(DemosAgainstSimulator, RxdemoReceivesTheBoardsStream)
{
    zt::TempDir dir;
    kt::SimProcess sim(dir.path(), {});
    ASSERT_TRUE(sim.ready());
    // Arguments are device path and buffer size; with no third argument the offset is 0.
    const auto r = zt::run_program(RXDEMO_PATH, {"/dev/xdma0", "256"}, {{"ZELT_XDMA_DIR", dir.path()}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(Successfully received (\d+) bytes\.\n)"))) << r.out;
    const int got = std::stoi(m[1]);
    EXPECT_GT(got, 0);
    EXPECT_LE(got, 256);
    // The demo must reach its cleanup line after a successful receive.
    EXPECT_NE(r.out.find("\nDevice closed. Cleanup complete.\n"), std::string::npos);
    EXPECT_EQ(sim.stop(), 0);
}

// A stream has no card addresses: a receive at one fails rather than pass
// off the bytes where the stream stands as those asked for.
TEST(DemosAgainstSimulator, RxdemoReportsTheOffsetAStreamCannotTake)
{
    zt::TempDir dir;
    kt::SimProcess sim(dir.path(), {});
    ASSERT_TRUE(sim.ready());
    // The third argument, 4096, is the offset the demo asks the stream to read at.
    const auto r = zt::run_program(RXDEMO_PATH, {"/dev/xdma0", "256", "4096"}, {{"ZELT_XDMA_DIR", dir.path()}});
    EXPECT_NE(r.out.find("Receiving 256 bytes at offset 4096 ...\n"), std::string::npos) << r.out;
    // No success line may appear, so the failing receive delivered no bytes.
    EXPECT_EQ(r.out.find("Successfully"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "recv() failed: Illegal seek (error -29)\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(sim.stop(), 0);
}

TEST(DemosAgainstSimulator, TxdemoSendsAndReportsTheOffsetAStreamCannotTake)
{
    zt::TempDir dir;
    kt::SimProcess sim(dir.path(), {});
    ASSERT_TRUE(sim.ready());
    // With no arguments txdemo sends 1024 bytes at the start, then tries a second send at offset
    // 1024.
    const auto r = zt::run_program(TXDEMO_PATH, {}, {{"ZELT_XDMA_DIR", dir.path()}});
    EXPECT_NE(r.out.find("Sending 1024 bytes at the beginning of the device...\n"
                         "Successfully sent 1024 / 1024 byte(s).\n"
                         "\n"
                         "Demonstrating second send at offset 1024 ...\n"),
              std::string::npos)
        << r.out;
    // The first send succeeds on the stream and the second fails, which makes the exit code 1.
    EXPECT_EQ(r.err, "Second send() failed: Illegal seek (error -29)\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(sim.stop(), 0);
}
