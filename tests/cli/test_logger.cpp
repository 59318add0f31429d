/*
 * Tests Logger: how it formats a time stamp, the label and colour code of each level, and what
 * init does to output. Logger state is static and shared between tests, so each test that calls
 * init ends with init("", Logger::INFO) to put it back. local_time builds a time point from local
 * calendar fields, which keeps the expected stamps the same in any time zone. The file test
 * captures stdout to compare the coloured console lines with the plain ones in the file.
 */
#include "logger.h"

#include "run_program.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>

using zelt_cli::Logger;

namespace {

// tm_isdst of -1 lets mktime work out daylight saving itself; milliseconds are added after the
// conversion because time_t holds whole seconds.
std::chrono::system_clock::time_point local_time(int y, int mo, int d, int h, int mi, int s, int ms)
{
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(ms);
}

// Reads the file's bytes unchanged; an unopenable path yields an empty string.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// Milliseconds are cut, not rounded: 999.9 ms prints as .999 and stays in second 05.
TEST(Logger, TimestampIsLocalTimeWithThreeDigitMilliseconds)
{
    EXPECT_EQ(Logger::timestamp(local_time(2025, 3, 1, 12, 0, 5, 42)), "2025-03-01 12:00:05.042");
    EXPECT_EQ(Logger::timestamp(local_time(2025, 12, 31, 23, 59, 59, 999)), "2025-12-31 23:59:59.999");
    EXPECT_EQ(Logger::timestamp(local_time(2026, 1, 2, 3, 4, 5, 0)), "2026-01-02 03:04:05.000");
    // 999.9 ms still belongs to the same second.
    EXPECT_EQ(Logger::timestamp(local_time(2026, 1, 2, 3, 4, 5, 999) + std::chrono::microseconds(900)),
              "2026-01-02 03:04:05.999");
}

TEST(Logger, LevelsHaveTheirLabelsAndColours)
{
    EXPECT_STREQ(Logger::label(Logger::DEBUG), "DEBUG");
    EXPECT_STREQ(Logger::label(Logger::INFO), "INFO");
    EXPECT_STREQ(Logger::label(Logger::WARN), "WARN");
    EXPECT_STREQ(Logger::label(Logger::ERROR), "ERROR");
    EXPECT_STREQ(Logger::colour(Logger::DEBUG), "\x1b[36m");
    EXPECT_STREQ(Logger::colour(Logger::INFO), "\x1b[32m");
    EXPECT_STREQ(Logger::colour(Logger::WARN), "\x1b[33m");
    EXPECT_STREQ(Logger::colour(Logger::ERROR), "\x1b[31m");
}

TEST(Logger, FileGetsPlainLinesAtOrAboveTheMinimumAndConsoleColouredOnes)
{
    zt::TempDir dir;
    const std::string path = dir.file("cli.log");
    {
        // The block closes the stream before init opens the file; the line must still lead the
        // file afterwards, so init adds to the file instead of emptying it.
        std::ofstream(path) << "earlier line\n";
    }
    // With WARN as the minimum, debug and info calls must leave nothing in the file or on the
    // console.
    ASSERT_TRUE(Logger::init(path, Logger::WARN));
    ::testing::internal::CaptureStdout();
    Logger::debug("not shown");
    Logger::info("not shown either");
    Logger::warn("disk low");
    Logger::error("board gone");
    const std::string console = ::testing::internal::GetCapturedStdout();
    // Put back the default, so later tests do not keep writing to this temporary file.
    Logger::init("", Logger::INFO);

    const std::string stamp = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\])";
    // File lines carry no colour codes: stamp, bracketed label, then the text.
    EXPECT_TRUE(std::regex_match(read_file(path),
                                 std::regex("earlier line\n" + stamp + R"( \[WARN\] disk low\n)" + stamp +
                                            R"( \[ERROR\] board gone\n)")))
        << read_file(path);
    // Console lines wrap stamp and label in the level's colour and a reset code, then the text.
    EXPECT_TRUE(std::regex_match(console, std::regex("\x1b\\[33m" + stamp + R"( \[WARN\] )" + "\x1b\\[0mdisk low\n" +
                                                     "\x1b\\[31m" + stamp + R"( \[ERROR\] )" +
                                                     "\x1b\\[0mboard gone\n")))
        << console;
}

// init reports false for a path in a folder that does not exist, and info still reaches the
// console.
TEST(Logger, UnopenableFileIsReportedAndConsoleGoesOn)
{
    EXPECT_FALSE(Logger::init("/nonexistent-dir/zelt/cli.log", Logger::INFO));
    ::testing::internal::CaptureStdout();
    Logger::info("still here");
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("[INFO] \x1b[0mstill here\n"), std::string::npos) << console;
    Logger::init("", Logger::INFO);
}
