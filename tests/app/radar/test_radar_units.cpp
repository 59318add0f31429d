#include "radar_units.h"

#include <gtest/gtest.h>

namespace {

constexpr double c = 299792458.0;

TEST(RadarUnits, CellsBecomeMetresAndMetresPerSecond)
{
    struct Case {
        double bin;
        double metres;
    };
    // One bin is one sample at 30.72 MHz, out and back.
    for (const Case& k : {Case{0, 0.0}, Case{1, 4.8794}, Case{37, 180.54}, Case{127.5, 622.12}})
        EXPECT_NEAR(radar::rangeBinToMetres(k.bin), k.metres, 0.01) << k.bin;

    struct Row {
        double row;
        double hertz;
    };
    // 7500 Hz pulse rate over 256 rows; row 128 is zero Doppler.
    for (const Row& k : {Row{128, 0.0}, Row{160, 937.5}, Row{64, -1875.0}, Row{0, -3750.0}, Row{255, 3720.703125}})
        EXPECT_NEAR(radar::dopplerRowToHertz(k.row), k.hertz, 1e-9) << k.row;

    // Approaching targets have positive Doppler and positive velocity.
    EXPECT_NEAR(radar::dopplerRowToVelocity(160, 2600e6), 937.5 * c / (2 * 2600e6), 1e-9);
    EXPECT_NEAR(radar::dopplerRowToVelocity(160, 2600e6), 54.05, 0.01);
    EXPECT_NEAR(radar::dopplerRowToVelocity(96, 5200e6), -27.02, 0.01);  // a higher carrier halves it
    EXPECT_NEAR(radar::velocityToDoppler(radar::dopplerToVelocity(-1234.5, 1e9), 1e9), -1234.5, 1e-9);
}

}  // namespace
