// The temperature register word as the operator reads it, and the watch on
// the receive stream's bad frames.
#include "board_status.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TemperatureWord, ShowsDegreesWithTwoDecimalsOrDashesWithoutAReading)
{
    // The simulator and the board encode (C + 273.15) x 65536 / 503.975.
    const auto word_for = [](double celsius) {
        return static_cast<uint32_t>(std::lround((celsius + 273.15) * 65536.0 / 503.975));
    };
    const struct {
        uint32_t word;
        const char* shown;
    } cases[] = {
        {0x9A00, "30.02 ℃"},
        {word_for(45.0), "45.00 ℃"},
        {word_for(-10.5), "-10.50 ℃"},
        {0xFFFF, "230.82 ℃"},
        // Not from a 16-bit sensor: an unreadable window reads all ones.
        {0x10000, "-- ℃"},
        {0xFFFFFFFF, "-- ℃"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(temperatureText(temperatureFromWord(c.word)).toStdString(), c.shown) << std::hex << c.word;
    EXPECT_EQ(temperatureText(std::nullopt).toStdString(), "-- ℃");
}

// Counters taken a second apart: a warning when one second's bad frames
// exceed 1 % of its frames, once per spell of bad seconds.
TEST(FrameHealth, WarnsOnceWhenASecondsBadFramesExceedOnePercent)
{
    const struct {
        std::uint64_t received, bad;  // cumulative, as the stream counts them
        bool tooMany, warn;
        std::uint64_t frames, badInSecond;
    } polls[] = {
        {0, 0, false, false, 0, 0},           // the first poll only starts the count
        {7500, 0, false, false, 7500, 0},     // clean
        {15000, 75, false, false, 7575, 75},  // just under 1 %
        {18750, 3825, true, true, 7500, 3750},  // every second frame bad: warned
        {22500, 7575, true, false, 7500, 3750}, // still bad: not warned again
        {22500, 7575, false, false, 0, 0},      // no frames: the spell goes on
        {26250, 11325, true, false, 7500, 3750},
        {33750, 11325, false, false, 7500, 0},  // a clean second ends it
        {37500, 15075, true, true, 7500, 3750}, // a new spell is warned again
        {100, 0, false, false, 0, 0},           // a new stream starts over
        {200, 2, true, true, 102, 2},
    };
    FrameHealth health;
    int n = 0;
    for (const auto& p : polls) {
        bool warn = true;
        const FrameReport report = health.update(p.received, p.bad, 5u, warn);
        EXPECT_TRUE(report.known);
        EXPECT_EQ(report.received, p.received) << n;
        EXPECT_EQ(report.bad, p.bad) << n;
        EXPECT_EQ(report.dropped, std::optional<std::uint32_t>(5u));
        EXPECT_EQ(report.tooManyBad, p.tooMany) << n;
        EXPECT_EQ(warn, p.warn) << n;
        EXPECT_EQ(report.secondFrames, p.frames) << n;
        EXPECT_EQ(report.secondBad, p.badInSecond) << n;
        ++n;
    }
}

}  // namespace
