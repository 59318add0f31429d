// Angle of arrival against plane waves: single targets across the field of
// view land where they are, two targets in one cell are told apart, angles
// never leave [-90, 90], channel errors bend the angles as their phases
// predict and the calibration takes the bend out again.

#include "array_scene.h"
#include "doa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using array_scene::Source;

AngleConfig bartlett()
{
    return AngleConfig();
}

AngleConfig music(int sources = 1, int subarray = 6)
{
    AngleConfig c;
    c.method = doa::Method::Music;
    c.sources = sources;
    c.subarray = subarray;
    return c;
}

// Resolved: as many peaks as targets, each within 3 degrees of its own target.
bool resolved(const std::vector<double>& found, double a, double b)
{
    if (found.size() < 2)
        return false;
    const double lo = std::min(found[0], found[1]), hi = std::max(found[0], found[1]);
    return std::abs(lo - std::min(a, b)) <= 3.0 && std::abs(hi - std::max(a, b)) <= 3.0;
}

TEST(AngleEstimator, SingleTargetsAcrossTheFieldLandWithinOneDegreeAt30Db)
{
    const double angles[] = {-60.0, -20.0, 0.0, 35.0, 60.0};
    // Odd and even subarrays (their smoothing takes different paths).
    for (const AngleConfig& config : {bartlett(), music(), music(1, 5), music(2, 7)}) {
        AngleEstimator estimator(config);
        radar_scene::NoiseSource rng(19);
        std::vector<ChannelSnapshot> snapshots;
        std::vector<double> truth;
        for (double angle : angles)
            for (int draw = 0; draw < 50; ++draw) {
                snapshots.push_back(array_scene::snapshot({{angle, 1.0, draw * 37.0}},
                                                          array_scene::noisePowerForSnrDb(30.0), rng));
                truth.push_back(angle);
            }
        AngleOutput out;
        estimator.process({snapshots}, out);
        ASSERT_EQ(out.azimuthDeg.size(), snapshots.size());
        for (std::size_t i = 0; i < truth.size(); ++i)
            ASSERT_NEAR(out.azimuthDeg[i], truth[i], 1.0) << doa::methodName(config.method) << " draw " << i;
    }
}

// Two equal targets in one cell with a given phase between their echoes
// at the array's centre (element 3.5), 20 dB each: the share of 40 noise
// draws in which the two strongest peaks lie within 3 degrees of the two
// targets.
double resolvedShare(AngleEstimator& estimator, double a, double b, double centrePhaseDeg)
{
    const double stepDifference = 180.0 * (std::sin(b * M_PI / 180.0) - std::sin(a * M_PI / 180.0));
    radar_scene::NoiseSource rng(5 + static_cast<std::uint64_t>(centrePhaseDeg));
    int ok = 0;
    const int draws = 40;
    for (int draw = 0; draw < draws; ++draw) {
        const ChannelSnapshot s = array_scene::snapshot(
            {{a, 1.0, 10.0 * draw}, {b, 1.0, 10.0 * draw + centrePhaseDeg - 3.5 * stepDifference}},
            array_scene::noisePowerForSnrDb(20.0), rng);
        std::vector<double> found;
        estimator.peaks(s, 2, found);
        ok += resolved(found, a, b);
    }
    return static_cast<double>(ok) / draws;
}

TEST(AngleEstimator, BartlettResolvesTwoTargetsFifteenDegreesApartAtBroadside)
{
    // 15 degrees is just over the beam's Rayleigh limit at broadside
    // (sin difference 0.26 against 2 / 8): the beam power dips between the
    // targets unless their echoes arrive nearly in phase, when the two
    // beams add into one peak between them. Off broadside the beam widens
    // as 1 / cos(theta) and 15 degrees falls inside it.
    AngleEstimator estimator(bartlett());
    for (double phase : {90.0, 135.0, 180.0, 225.0, 270.0})
        EXPECT_GE(resolvedShare(estimator, -7.5, 7.5, phase), 0.95) << "phase " << phase;
}

TEST(AngleEstimator, MusicResolvesTwoTargetsEightDegreesApartAcrossTheField)
{
    // One snapshot of two coherent echoes: forward-backward smoothing
    // decorrelates them fully when they are in quadrature at the array's
    // centre and not at all when they are in phase there (then only the
    // three subarrays' shifts separate them), so the table takes quadrature.
    AngleEstimator estimator(music(2));
    for (double centre : {-40.0, -20.0, 0.0, 20.0, 40.0})
        for (double phase : {90.0, 270.0})
            EXPECT_GE(resolvedShare(estimator, centre - 4.0, centre + 4.0, phase), 0.95)
                << "centre " << centre << " phase " << phase;
}

TEST(AngleEstimator, BartlettCannotTellTargetsEightDegreesApart)
{
    // What the high-resolution option is for: the beam (13 degrees wide at
    // broadside) holds both.
    AngleEstimator estimator(bartlett());
    for (double phase : {90.0, 270.0})
        EXPECT_LE(resolvedShare(estimator, -4.0, 4.0, phase), 0.05) << "phase " << phase;
}

TEST(AngleEstimator, AnglesStayWithinPlusMinus90AndWideSpacingGivesTheAliasNearestBroadside)
{
    struct Case {
        double spacing, target;
        double expected;  // what the array can tell
    };
    // Half a wavelength: every direction its own, except that +90 and -90
    // give the same phase step (pi), so a target at endfire may come out at
    // either end; a quarter: a wider beam, no ambiguity; one wavelength:
    // sin(theta) and sin(theta) - 1 give the same phases.
    const Case cases[] = {
        {0.5, 89.0, 89.0},  {0.5, -80.0, -80.0}, {0.5, 75.0, 75.0}, {0.25, 55.0, 55.0}, {0.25, -40.0, -40.0},
        {1.0, 20.0, 20.0},  {1.0, 50.0, std::asin(std::sin(50.0 * M_PI / 180.0) - 1.0) * 180.0 / M_PI},
        {0.7, -70.0, std::asin(std::sin(-70.0 * M_PI / 180.0) + 1.0 / 0.7) * 180.0 / M_PI},
    };
    for (doa::Method method : {doa::Method::Bartlett, doa::Method::Music})
        for (const Case& c : cases) {
            AngleConfig config = method == doa::Method::Music ? music() : bartlett();
            config.spacing = c.spacing;
            AngleEstimator estimator(config);
            radar_scene::NoiseSource rng(3);
            std::vector<ChannelSnapshot> snapshots;
            for (int draw = 0; draw < 20; ++draw)
                snapshots.push_back(array_scene::snapshot({{c.target, 1.0, 20.0 * draw}},
                                                          array_scene::noisePowerForSnrDb(30.0), rng, {}, c.spacing));
            AngleOutput out;
            estimator.process({snapshots}, out);
            for (double azimuth : out.azimuthDeg) {
                ASSERT_TRUE(azimuth >= -90.0 && azimuth <= 90.0) << azimuth;
                // Near endfire a small error in phase is a large one in angle.
                const bool endfire = std::abs(c.expected) > 85.0;
                EXPECT_NEAR(endfire ? std::abs(azimuth) : azimuth, c.expected, endfire ? 3.0 : 1.0)
                    << doa::methodName(method) << " spacing " << c.spacing << " target " << c.target;
            }
        }
}

TEST(AngleEstimator, SpectrumPeaksAtTheTargetAndFallsToTheBeamsNulls)
{
    for (double target : {-50.0, 0.0, 35.0}) {
        for (const AngleConfig& config : {bartlett(), music()}) {
            AngleEstimator estimator(config);
            radar_scene::NoiseSource rng(1);
            const ChannelSnapshot s = array_scene::snapshot({{target, 1.0, 0.0}}, 0.0, rng);
            std::vector<double> db;
            estimator.spectrum(s, db);
            const std::vector<double>& grid = estimator.gridDeg();
            ASSERT_EQ(grid.size(), 181u);
            ASSERT_EQ(db.size(), grid.size());
            const auto top = std::max_element(db.begin(), db.end());
            EXPECT_DOUBLE_EQ(*top, 0.0);
            EXPECT_NEAR(grid[static_cast<std::size_t>(top - db.begin())], target, 1.0) << doa::methodName(config.method);
            if (config.method == doa::Method::Bartlett) {
                // First nulls of an 8-element beam: sin(theta) = sin(target) +- 1 / (8 s).
                const double null = std::asin(std::sin(target * M_PI / 180.0) + 0.25) * 180.0 / M_PI;
                const std::size_t i = static_cast<std::size_t>(std::lround(null + 90.0));
                EXPECT_LT(db[i], -15.0) << "target " << target << " null " << null;
            }
        }
    }
}

TEST(AngleEstimator, TheCalibrationGivenWithTheSnapshotsIsAppliedFirst)
{
    const array_scene::ChannelErrors errors = array_scene::randomErrors(4, 3.0, 30.0);
    ChannelCalibration calibration;
    for (int c = 0; c < NUM_CHANNELS; ++c) {
        calibration.gainDb[c] = errors.gainDb[c];
        calibration.phaseDeg[c] = errors.phaseDeg[c];
    }
    radar_scene::NoiseSource rng(8);
    std::vector<ChannelSnapshot> snapshots;
    for (double target : {-45.0, 10.0, 30.0})
        snapshots.push_back(array_scene::snapshot({{target, 1.0, 0.0}}, array_scene::noisePowerForSnrDb(30.0), rng, errors));
    for (const AngleConfig& config : {bartlett(), music()}) {
        AngleEstimator estimator(config);
        AngleOutput out;
        estimator.process({snapshots, &calibration}, out);
        EXPECT_NEAR(out.azimuthDeg[0], -45.0, 1.0);
        EXPECT_NEAR(out.azimuthDeg[1], 10.0, 1.0);
        EXPECT_NEAR(out.azimuthDeg[2], 30.0, 1.0);
    }
}

TEST(AngleEstimator, SilentSnapshotsGiveNoAngleAndOutputKeepsOnePerSnapshot)
{
    for (const AngleConfig& config : {bartlett(), music()}) {
        AngleEstimator estimator(config);
        radar_scene::NoiseSource rng(2);
        std::vector<ChannelSnapshot> snapshots = {ChannelSnapshot{},
                                                  array_scene::snapshot({{12.0, 1.0, 0.0}}, 0.0, rng)};
        AngleOutput out;
        estimator.process({snapshots}, out);
        ASSERT_EQ(out.azimuthDeg.size(), 2u);
        EXPECT_TRUE(std::isnan(out.azimuthDeg[0]));
        EXPECT_NEAR(out.azimuthDeg[1], 12.0, 1e-3);
        std::vector<double> db;
        estimator.spectrum(ChannelSnapshot{}, db);
        EXPECT_EQ(db.size(), estimator.gridDeg().size());
        std::vector<double> found;
        estimator.peaks(ChannelSnapshot{}, 2, found);
        EXPECT_TRUE(found.empty());
        snapshots.clear();
        estimator.process({snapshots}, out);
        EXPECT_TRUE(out.azimuthDeg.empty());
    }
}

TEST(AngleEstimator, ConfigurationsThatCannotWorkAreRefused)
{
    struct Case {
        const char* what;
        AngleConfig config;
    };
    auto with = [](auto change) {
        AngleConfig c = music(2);
        change(c);
        return c;
    };
    const Case cases[] = {
        {"zero spacing", with([](AngleConfig& c) { c.spacing = 0.0; })},
        {"spacing not a number", with([](AngleConfig& c) { c.spacing = std::nan(""); })},
        {"FFT not a power of two", with([](AngleConfig& c) { c.fftSize = 500; })},
        {"FFT too small", with([](AngleConfig& c) { c.fftSize = 32; })},
        {"grid step zero", with([](AngleConfig& c) { c.gridStepDeg = 0.0; })},
        {"no sources", with([](AngleConfig& c) { c.sources = 0; })},
        {"subarray no longer than the sources", with([](AngleConfig& c) { c.subarray = 2; })},
        {"subarray beyond the array", with([](AngleConfig& c) { c.subarray = 9; })},
        {"too few subarrays for the sources", with([](AngleConfig& c) {
             c.sources = 3;
             c.subarray = 8;
         })},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(validateAngleConfig(c.config).empty()) << c.what;
        EXPECT_THROW(AngleEstimator{c.config}, std::invalid_argument) << c.what;
    }
    EXPECT_EQ(validateAngleConfig(music(2)), "");
    EXPECT_EQ(validateAngleConfig(bartlett()), "");
}

TEST(AngleEstimator, MethodNamesRoundTrip)
{
    for (doa::Method m : {doa::Method::Bartlett, doa::Method::Music}) {
        doa::Method parsed = m == doa::Method::Music ? doa::Method::Bartlett : doa::Method::Music;
        ASSERT_TRUE(doa::parseMethod(doa::methodName(m), parsed));
        EXPECT_EQ(parsed, m);
    }
    doa::Method unchanged = doa::Method::Music;
    EXPECT_FALSE(doa::parseMethod("capon", unchanged));
    EXPECT_EQ(unchanged, doa::Method::Music);
}

}  // namespace
