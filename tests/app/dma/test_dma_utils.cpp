// Time arithmetic and the chunked reads and writes of the transfer tools.
#include "board_files.h"
#include "dma_utils.h"

#include <atomic>
#include <cerrno>
#include <thread>

#include <unistd.h>

using dmatest::BoardFiles;
using dmatest::ConsoleCapture;

namespace {

TEST(TimespecSub, SubtractsAndCarriesOrRefusesInvalidValues)
{
    struct Case {
        timespec end, start, expected;
        const char* message;  // on standard error, "" for none
    };
    // The first case borrows a second: 100 - 900000000 is negative, so the result is 3 - 1 - 1 = 1
    // s and 100 + 1000000000 - 900000000 = 100000100 ns. The last two cases hold an invalid
    // nanosecond field, in end or in start. They leave end unchanged and print a numbered message.
    const Case cases[] = {
        {{3, 100}, {1, 900000000}, {1, 100000100}, ""},
        {{5, 500000000}, {2, 250000000}, {3, 250000000}, ""},
        {{2, 0}, {0, 999999999}, {1, 1}, ""},
        {{7, 42}, {7, 42}, {0, 0}, ""},
        {{1, 1000000000}, {0, 0}, {1, 1000000000}, "invalid time #1: 1.1000000000.\n"},
        {{4, 5}, {1, -1}, {4, 5}, "invalid time #2: 1.-000000001.\n"},
    };
    for (const Case& c : cases) {
        timespec end = c.end;
        // A fresh capture for each case, so each message is checked on its own.
        ConsoleCapture console;
        timespec_sub(&end, &c.start);
        EXPECT_EQ(end.tv_sec, c.expected.tv_sec) << c.end.tv_sec << "." << c.end.tv_nsec;
        EXPECT_EQ(end.tv_nsec, c.expected.tv_nsec) << c.end.tv_sec << "." << c.end.tv_nsec;
        EXPECT_EQ(console.err(), c.message);
    }
}

TEST(TimespecCheck, AcceptsOnlyNanosecondsWithinOneSecond)
{
    // Nanosecond values paired with the expected result: 0 and 999999999 pass, while one billion
    // and -1 give -1.
    const std::pair<long, int> cases[] = {{0, 0}, {999999999, 0}, {1000000000, -1}, {-1, -1}};
    for (const auto& c : cases) {
        timespec t{1, c.first};
        EXPECT_EQ(timespec_check(&t), c.second) << c.first;
    }
}

TEST(ChunkedIo, ShortReadStopsWithUnderflowLineAndCountsWhatCame)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    const auto data = dmatest::pattern(300);
    // Only 300 of the 1024 bytes asked for wait in the pipe. The call is expected to return those
    // 300 instead of blocking, and to report 0x12c of 0x400.
    ASSERT_EQ(write(p[1], data.data(), data.size()), 300);
    std::vector<char> buf(1024);
    ConsoleCapture console;
    EXPECT_EQ(read_to_buffer("pipe", p[0], buf.data(), 1024, 0), 300);
    EXPECT_EQ(console.err(), "pipe, read underflow 0x12c/0x400 @ 0x0.\n");
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 300), data);
    close(p[0]);
    close(p[1]);
}

TEST(ChunkedIo, SeekToAnOffsetOnAPipeFails)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    std::vector<char> buf(16);
    ConsoleCapture console;
    // A nonzero offset makes the call seek, which a pipe cannot do. lseek's -1 is printed as an
    // unsigned 64-bit value, and the call returns -EIO, which is -5. Only the start of standard
    // error is compared.
    EXPECT_EQ(read_to_buffer("pipe", p[0], buf.data(), 16, 0x40), -EIO);
    EXPECT_EQ(console.err().rfind("pipe, seek off 0xffffffffffffffff != 0x40.\nseek file: Illegal seek\n", 0), 0u)
        << console.err();
    close(p[0]);
    close(p[1]);
}

TEST(ChunkedIo, PositionedWriteAndReadLandAtTheirOffset)
{
    BoardFiles files;
    files.make_file("card", 0);
    const int fd = open(files.path("card").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const auto data = dmatest::pattern(64);
    // Writing 64 bytes at 0x100 into an empty file extends it to 0x140, 320 bytes, which the size
    // check below relies on.
    EXPECT_EQ(write_from_buffer("card", fd, reinterpret_cast<const char*>(data.data()), 64, 0x100), 64);
    std::vector<char> back(64);
    EXPECT_EQ(read_to_buffer("card", fd, back.data(), 64, 0x100), 64);
    close(fd);
    const auto all = files.read_bytes("card");
    ASSERT_EQ(all.size(), 0x140u);
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 0x100, all.end()), data);
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), data);
}

TEST(ChunkedIo, FailedReadReportsAndGivesMinusFive)
{
    BoardFiles files;
    files.make_file("dir_is_not_readable", 0);
    // The descriptor is the directory itself, so the read fails with EISDIR whatever the directory
    // holds.
    const int fd = open(files.dir().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::vector<char> buf(8);
    ConsoleCapture console;
    EXPECT_EQ(read_to_buffer("dir", fd, buf.data(), 8, 0), -EIO);
    EXPECT_EQ(console.err(), "dir, read 0x8 @ 0x0 failed -1.\nread file: Is a directory\n");
    close(fd);
}

// Abandoning: a read of a transfer blocked on a pipe nobody writes ends
// with -5 and an "abandoned" line once it is interrupted; a thread blocked
// in a read of its own, outside any transfer, is never broken into (its
// read still returns the byte that comes later).
TEST(ChunkedIo, AbandonedTransferEndsAndOtherCallsAreLeftAlone)
{
    int transferPipe[2], otherPipe[2];
    ASSERT_EQ(::pipe(transferPipe), 0);
    ASSERT_EQ(::pipe(otherPipe), 0);
    // transferResult starts at 1, so a result that was never set cannot pass as -5.
    std::atomic<ssize_t> transferResult{1}, otherResult{0};
    std::atomic<bool> transferDone{false};
    char buffer[64];
    char other = 0;
    ConsoleCapture console;
    std::thread transfer([&] {
        transferResult = read_to_buffer("board", transferPipe[0], buffer, sizeof buffer, 0);
        transferDone = true;
    });
    // A plain read outside read_to_buffer, blocked on a pipe that gets its byte only near the end
    // of the test.
    std::thread bystander([&] { otherResult = ::read(otherPipe[0], &other, 1); });

    // Abandoning is switched on before the first interrupt and off again only after the transfer
    // thread has returned.
    abandon_transfers(true);
    // Repeated, as the window does: a signal that comes just before a call
    // blocks is lost.
    while (!transferDone) {
        // The bystander gets the same signals, and its read must still be waiting afterwards.
        interrupt_transfer(transfer.native_handle());
        interrupt_transfer(bystander.native_handle());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    transfer.join();
    abandon_transfers(false);
    EXPECT_EQ(transferResult, -5);
    // The bystander's byte is written only now, so a read that had been broken off could not have
    // returned 1 and 'x'.
    ASSERT_EQ(::write(otherPipe[1], "x", 1), 1);
    bystander.join();
    EXPECT_EQ(otherResult, 1);
    EXPECT_EQ(other, 'x');
    EXPECT_NE(console.err().find("board, read abandoned after 0x0 of 0x40."), std::string::npos) << console.err();
    for (int fd : {transferPipe[0], transferPipe[1], otherPipe[0], otherPipe[1]})
        ::close(fd);
}

}  // namespace
