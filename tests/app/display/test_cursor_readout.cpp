/*
 * Checks the cursor readout against hand-written radar conventions. rdCellAtAxes rounds a plot
 * point to the nearest cell of the 128 by 256 map, or gives no cell for points off the map.
 * readRdCell turns a cell of a frame into range, velocity and power. MarkerPair holds placed
 * readings and their difference, and the text functions format readings for display. The helper
 * frame stores a distinct value in every cell, so a misplaced index shows up as a wrong power. The
 * marker test depends on call order: the second place yields a delta, and a third starts over with
 * one marker.
 */
#include "cursor_readout.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// The conventions written out by hand rather than through radar_units, so a
// slip there shows here: 4.8794 m a range bin; 7500 / 256 Hz a Doppler row
// from row 128; v = f_d c / (2 f_c), positive approaching.
constexpr double kMetresPerBin = 299792458.0 / (2.0 * 30.72e6);
// Row 128 is zero velocity, and each row is 7500/256 = 29.297 Hz of Doppler. At 2600 MHz, row 160
// gives 32 × 29.297 × 299792458 / 5.2e9 ≈ 54.05 m/s, which is positive.
double velocityOfRow(int row, double carrierHz)
{
    return (row - 128) * 7500.0 / 256.0 * 299792458.0 / (2.0 * carrierHz);
}

RadarFrame frameWithMap(double carrierHz)
{
    RadarFrame frame;
    frame.carrierHz = carrierHz;
    // The layout is range-major, index bin * 256 + row. Cell (10, 160) holds -100 + 10 + 0.160 =
    // -89.84 dB, so both bin and row can be read back from the power.
    frame.views.rdMapDb.resize(128 * 256);
    // Every cell its own value: a transposed or shifted index reads another.
    for (int bin = 0; bin < 128; ++bin)
        for (int row = 0; row < 256; ++row)
            frame.views.rdMapDb[static_cast<std::size_t>(bin * 256 + row)] = -100.0 + bin + row / 1000.0;
    return frame;
}

TEST(CursorReadout, AxisPointsFallInTheNearestCellAndNothingOffTheMap)
{
    struct Case {
        double key, value;
        std::optional<RdCell> cell;
    };
    // Rounding to the nearest cell makes the map span -0.5 to 127.5 in key and -0.5 to 255.5 in
    // value. (10.6, 127.4) becomes (11, 127), while -0.51 or 127.51 falls past an edge, and NaN or
    // infinity gives no cell.
    const Case cases[] = {
        {0.0, 0.0, RdCell{0, 0}},          {-0.49, -0.49, RdCell{0, 0}},  {10.6, 127.4, RdCell{11, 127}},
        {127.49, 255.49, RdCell{127, 255}}, {-0.51, 10.0, std::nullopt},   {127.51, 10.0, std::nullopt},
        {10.0, -0.51, std::nullopt},       {10.0, 255.51, std::nullopt},  {NAN, 10.0, std::nullopt},
        {10.0, INFINITY, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<RdCell> cell = rdCellAtAxes(c.key, c.value);
        // This is fatal, so the dereference below never runs on an empty optional.
        ASSERT_EQ(cell.has_value(), c.cell.has_value()) << c.key << ", " << c.value;
        if (cell) {
            EXPECT_EQ(*cell, *c.cell) << c.key << ", " << c.value;
        }
    }
}

TEST(CursorReadout, CellReadsItsRangeVelocityAndPowerInTheFrame)
{
    struct Case {
        RdCell cell;
        double carrierHz;
        double velocityCarrierHz;  // what the velocity is computed with
    };
    // The last case builds a frame with carrierHz 0 and expects its velocity computed at 2600 MHz.
    const Case cases[] = {
        {{0, 128}, 2600e6, 2600e6},  {{10, 160}, 2600e6, 2600e6}, {{127, 0}, 2600e6, 2600e6},
        {{64, 255}, 5800e6, 5800e6},
        // A frame without a centre frequency converts as the tracks do.
        {{5, 100}, 0.0, 2600e6},
    };
    for (const Case& c : cases) {
        const RadarFrame frame = frameWithMap(c.carrierHz);
        const std::optional<RdReading> r = readRdCell(frame, c.cell);
        ASSERT_TRUE(r) << c.cell.rangeBin << ", " << c.cell.dopplerRow;
        EXPECT_EQ(r->cell, c.cell);
        // Range is linear in the bin: bin 10 reads 48.794 m.
        EXPECT_NEAR(r->range_m, c.cell.rangeBin * kMetresPerBin, 1e-9);
        EXPECT_NEAR(r->velocity_mps, velocityOfRow(c.cell.dopplerRow, c.velocityCarrierHz), 1e-9);
        // EXPECT_DOUBLE_EQ allows only a few ULPs, so the readout must return the stored map value
        // itself, not an interpolated one.
        EXPECT_DOUBLE_EQ(r->db, -100.0 + c.cell.rangeBin + c.cell.dopplerRow / 1000.0);
    }
    EXPECT_GT(readRdCell(frameWithMap(2600e6), {0, 160})->velocity_mps, 0.0) << "above row 128 approaches";
    // A default RadarFrame has an empty rdMapDb. Bin 128 and row -1 lie outside 0..127 and 0..255.
    // All three give nullopt.
    EXPECT_FALSE(readRdCell(RadarFrame(), {0, 0})) << "an empty frame has no map to read";
    EXPECT_FALSE(readRdCell(frameWithMap(2600e6), {128, 0}));
    EXPECT_FALSE(readRdCell(frameWithMap(2600e6), {0, -1}));
}

TEST(CursorReadout, SecondMarkerGivesTheDifferenceAndAThirdStartsAgain)
{
    const RadarFrame frame = frameWithMap(2600e6);
    // Rows 128, 192 and 64 give zero, positive and negative velocities.
    const RdReading a = *readRdCell(frame, {10, 128});
    const RdReading b = *readRdCell(frame, {30, 192});
    const RdReading c = *readRdCell(frame, {50, 64});

    MarkerPair markers;
    EXPECT_EQ(markers.count(), 0);
    EXPECT_TRUE(rdMarkerText(markers).isEmpty());
    markers.place(a);
    EXPECT_EQ(markers.count(), 1);
    EXPECT_FALSE(markers.delta());
    EXPECT_FALSE(rdMarkerText(markers).contains(QStringLiteral("Δ")));

    markers.place(b);
    ASSERT_EQ(markers.count(), 2);
    // The delta is b minus a: 20 bins of range, the full velocity of row 192 because row 128 is
    // zero, and (-100 + 30 + 0.192) - (-100 + 10 + 0.128) = 20.064 dB.
    const RdDelta d = *markers.delta();
    EXPECT_NEAR(d.range_m, 20 * kMetresPerBin, 1e-9);
    EXPECT_NEAR(d.velocity_mps, velocityOfRow(192, 2600e6), 1e-9);
    EXPECT_NEAR(d.db, 20.0 + 64 / 1000.0, 1e-9);
    const QString text = rdMarkerText(markers);
    // Range is expected with one decimal and velocity with two, built with the same QString::arg
    // formatting; 20.064 dB prints as 20.1.
    EXPECT_TRUE(text.contains(QStringLiteral("Δ距离 %1 m").arg(20 * kMetresPerBin, 0, 'f', 1))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Δ速度 %1 m/s").arg(velocityOfRow(192, 2600e6), 0, 'f', 2)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ΔdB 20.1 dB"))) << text.toStdString();

    // A third marker discards both earlier ones and becomes marker 0 on its own.
    markers.place(c);
    ASSERT_EQ(markers.count(), 1);
    EXPECT_EQ(markers.marker(0).cell, c.cell);
    EXPECT_FALSE(markers.delta());

    markers.clear();
    EXPECT_EQ(markers.count(), 0);
    EXPECT_TRUE(rdMarkerText(markers).isEmpty());
}

TEST(CursorReadout, TextsCarryTheValuesInThePlotsUnits)
{
    RdReading r;
    r.cell = {25, 140};
    // The values exercise rounding: 121.985 m shows as 122.0, -7.126 as -7.13 and -63.26 as -63.3.
    r.range_m = 121.985;
    r.velocity_mps = -7.126;
    r.db = -63.26;
    struct Case {
        QString text;
        QStringList parts;
    };
    // echoReadoutText derives metres from the bin, so bin 10 reads 48.8 m, and it prints amplitude
    // 1234.4 as a whole number.
    const Case cases[] = {
        {rdReadoutText(r),
         {QStringLiteral("距离 122.0 m"), QStringLiteral("速度 -7.13 m/s"), QStringLiteral("-63.3 dB"),
          QStringLiteral("距离单元 25"), QStringLiteral("多普勒行 140")}},
        {waveformReadoutText(100, 0.5), {QStringLiteral("样点 100"), QStringLiteral("幅度 0.5")}},
        {spectrumReadoutText(12.5, 3.75, -20.0),
         {QStringLiteral("时间 12.50 us"), QStringLiteral("频率 3.750 MHz"), QStringLiteral("-20.0 dB")}},
        {echoReadoutText(10, 7, 1234.4),
         {QStringLiteral("距离 48.8 m"), QStringLiteral("脉冲 7"), QStringLiteral("幅度 1234"),
          QStringLiteral("距离单元 10")}},
        {cellReadoutText(0.25, -0.5, 0.125), {QStringLiteral("x 0.250"), QStringLiteral("y -0.500"), QStringLiteral("值 0.125")}},
    };
    // Each fragment is looked for on its own, so the order and separators of the fields are left
    // free.
    for (const Case& c : cases)
        for (const QString& part : c.parts)
            EXPECT_TRUE(c.text.contains(part)) << c.text.toStdString() << " lacks " << part.toStdString();
}

}  // namespace
