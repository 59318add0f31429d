// The detector on hand-made maps of independent, equally noisy cells (the
// chain's own noise is the pipeline tests' business): where cells are found,
// how windows wrap and stop at the edges, grouping, refinement, sidelobes.

#include "cfar_detector.h"
#include "radar_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr int kRange = 128, kRows = 256;

CfarConfig independentCells(cfar::Method method = cfar::Method::CellAveraging)
{
    CfarConfig c;
    c.method = method;
    c.chainNoise = false;
    return c;
}

// Exponential noise of unit mean in every cell.
RangeDopplerMap noiseMap(std::uint64_t seed)
{
    radar_scene::NoiseSource noise(seed);
    RangeDopplerMap map;
    map.power.resize(kRange * kRows);
    for (float& p : map.power)
        p = std::norm(noise.next(static_cast<float>(M_SQRT1_2)));
    return map;
}

float& cell(RangeDopplerMap& map, int range, int row)
{
    return map.power[static_cast<std::size_t>(range * kRows + ((row % kRows) + kRows) % kRows)];
}

std::vector<Detection> detect(const RangeDopplerMap& map, const CfarConfig& config = independentCells())
{
    CfarDetector detector(config);
    CfarOutput out;
    detector.process(map, out);
    return out.detections;
}

TEST(CfarDetector, StrongCellsAreFoundWhereTheyAreOnEveryMethodAndAtTheEdges)
{
    struct Case {
        int range, row;
    };
    // Inside, at both range edges (fewer training cells), on both Doppler
    // edges (the window wraps round).
    const Case cases[] = {{64, 100}, {0, 40}, {1, 200}, {127, 17}, {126, 0}, {30, 255}, {100, 128}};
    for (cfar::Method method : {cfar::Method::CellAveraging, cfar::Method::GreatestOf, cfar::Method::SmallestOf,
                                cfar::Method::OrderedStatistic})
        for (const Case& c : cases) {
            RangeDopplerMap map = noiseMap(7);
            cell(map, c.range, c.row) = 1000.0f;  // 30 dB
            const std::vector<Detection> found = detect(map, independentCells(method));
            ASSERT_EQ(found.size(), 1u) << cfar::methodName(method) << " " << c.range << "," << c.row;
            EXPECT_EQ(found[0].rangeBin, c.range);
            EXPECT_EQ(found[0].dopplerRow, c.row);
            // Greatest-of and smallest-of measure the noise by one half of
            // the training cells, chosen for being the larger or smaller.
            const double slack = method == cfar::Method::CellAveraging ? 1.5 : 6.0;
            EXPECT_NEAR(found[0].snr_db, 30.0, slack) << cfar::methodName(method);
            EXPECT_NEAR(found[0].power_db, 30.0, 1e-5);
        }
}

TEST(CfarDetector, DopplerTrainingWrapsRoundAndRangeTrainingDoesNot)
{
    // Strong clutter in rows 250-255 lies within the training window of row
    // 2 only when Doppler wraps: a 15 dB target there is then masked.
    RangeDopplerMap map = noiseMap(11);
    for (int r = 0; r < kRange; ++r)
        for (int row = 250; row < 256; ++row)
            cell(map, r, row) = 300.0f;
    cell(map, 64, 2) = 31.6f;
    for (const Detection& d : detect(map))
        EXPECT_FALSE(d.rangeBin == 64 && d.dopplerRow == 2) << "training did not wrap";

    // The same clutter in range bins 122-127 does not reach a target at range
    // bin 2: range does not wrap.
    RangeDopplerMap ranged = noiseMap(12);
    for (int r = 122; r < kRange; ++r)
        for (int row = 0; row < kRows; ++row)
            cell(ranged, r, row) = 300.0f;
    cell(ranged, 2, 64) = 31.6f;
    bool found = false;
    for (const Detection& d : detect(ranged))
        found = found || (d.rangeBin == 2 && d.dopplerRow == 64);
    EXPECT_TRUE(found) << "training wrapped in range";
}

TEST(CfarDetector, OneDetectionPerTargetRefinedBetweenCells)
{
    // A target between cells: power falls off as a Gaussian around
    // (40.3, 100.2) in both directions.
    RangeDopplerMap map = noiseMap(3);
    for (int dr = -2; dr <= 2; ++dr)
        for (int dd = -2; dd <= 2; ++dd) {
            const double x = 40 + dr - 40.3, y = 100 + dd - 100.2;
            cell(map, 40 + dr, 100 + dd) += static_cast<float>(5000.0 * std::exp(-(x * x + y * y) / 0.8));
        }
    const std::vector<Detection> found = detect(map);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rangeBin, 40);
    EXPECT_EQ(found[0].dopplerRow, 100);
    EXPECT_NEAR(found[0].rangeBinRefined, 40.3, 0.05);
    EXPECT_NEAR(found[0].dopplerRowRefined, 100.2, 0.05);
    EXPECT_NEAR(found[0].range_m, 40.3 * 4.8794, 0.3);
}

TEST(CfarDetector, NeighbouringTargetsStayApartAndSidelobesGo)
{
    struct Case {
        const char* name;
        int range2, row2;
        float power2;
        std::size_t expected;
    };
    const Case cases[] = {
        {"5 range bins apart, equal", 45, 100, 10000.0f, 2},
        {"4 Doppler rows apart, equal", 40, 104, 10000.0f, 2},
        {"same row, 20 dB weaker: a sidelobe", 50, 100, 100.0f, 1},
        {"next row, 20 dB weaker: a sidelobe", 50, 101, 100.0f, 1},
        {"other row, 20 dB weaker", 50, 140, 100.0f, 2},
    };
    for (const Case& c : cases) {
        RangeDopplerMap map = noiseMap(5);
        cell(map, 40, 100) = 10000.0f;  // 40 dB
        cell(map, c.range2, c.row2) = c.power2;
        EXPECT_EQ(detect(map).size(), c.expected) << c.name;
    }
    // With the sidelobe test off, the weaker one on the same row stays.
    RangeDopplerMap map = noiseMap(5);
    cell(map, 40, 100) = 10000.0f;
    cell(map, 50, 100) = 100.0f;
    CfarConfig keepAll = independentCells();
    keepAll.sidelobeMarginDb = 0.0;
    EXPECT_EQ(detect(map, keepAll).size(), 2u);
}

TEST(CfarDetector, SidelobesGoEvenWhenTheirReturnFailsItsOwnThreshold)
{
    // A 40 dB return whose power is spread over Doppler rows 90-110 and
    // range bins 38-42: its own training cells are as strong as it, so it
    // clears no threshold. A 20 dB peak on one of those rows is its range
    // sidelobe; the same peak on a quiet row is a target.
    struct Case {
        const char* name;
        int row;
        std::size_t expected;
    };
    const Case cases[] = {
        {"on the return's row", 100, 0},
        {"on a row next to the spread", 111, 0},
        {"on a quiet row", 140, 1},
    };
    for (const Case& c : cases) {
        RangeDopplerMap map = noiseMap(13);
        for (int r = 38; r <= 42; ++r)
            for (int row = 90; row <= 110; ++row)
                cell(map, r, row) = 5000.0f;
        cell(map, 40, 100) = 10000.0f;
        cell(map, 80, c.row) = 100.0f;
        const std::vector<Detection> found = detect(map);
        ASSERT_EQ(found.size(), c.expected) << c.name;
        for (const Detection& d : found)
            EXPECT_EQ(d.rangeBin, 80) << c.name;
    }
}

TEST(CfarDetector, FalseAlarmRateOfIndependentCellsIsTheSetOne)
{
    // 40 maps, 1.3 million cells at Pfa 1e-3: about 1300 crossings, +-3 %.
    for (cfar::Method method : {cfar::Method::CellAveraging, cfar::Method::OrderedStatistic}) {
        CfarConfig config = independentCells(method);
        config.pfa = 1e-3;
        CfarDetector detector(config);
        CfarOutput out;
        long long over = 0, cells = 0;
        for (int m = 0; m < 40; ++m) {
            detector.process(noiseMap(100 + m), out);
            over += out.cellsOverThreshold;
            cells += kRange * kRows;
        }
        const double ratio = static_cast<double>(over) / cells / 1e-3;
        EXPECT_GT(ratio, 0.85) << cfar::methodName(method);
        EXPECT_LT(ratio, 1.15) << cfar::methodName(method);
    }
}

TEST(CfarDetector, SettingsThatCannotWorkAreRefused)
{
    struct Case {
        const char* name;
        void (*change)(CfarConfig&);
    };
    const Case cases[] = {
        {"probability 0", [](CfarConfig& c) { c.pfa = 0.0; }},
        {"probability 0.5", [](CfarConfig& c) { c.pfa = 0.5; }},
        {"probability NaN", [](CfarConfig& c) { c.pfa = NAN; }},
        {"negative guard", [](CfarConfig& c) { c.guardRange = -1; }},
        {"no training cell", [](CfarConfig& c) { c.trainRange = c.trainDoppler = 0; }},
        {"range window too wide", [](CfarConfig& c) { c.trainRange = 70; }},
        {"Doppler window too wide", [](CfarConfig& c) { c.trainDoppler = 130; }},
        {"no carrier", [](CfarConfig& c) { c.carrierHz = 0.0; }},
        {"negative sidelobe margin", [](CfarConfig& c) { c.sidelobeMarginDb = -3.0; }},
    };
    EXPECT_EQ(validateCfarConfig(CfarConfig()), "");
    for (const Case& c : cases) {
        CfarConfig config;
        c.change(config);
        EXPECT_NE(validateCfarConfig(config), "") << c.name;
        EXPECT_THROW(CfarDetector{config}, std::invalid_argument) << c.name;
    }
    CfarDetector detector;
    CfarOutput out;
    EXPECT_THROW(detector.process(RangeDopplerMap{}, out), std::invalid_argument);
}

}  // namespace
