// The temperature register word as the operator reads it.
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

}  // namespace
