// The simulated scene against physics: targets whose delay follows the
// radial velocity their Doppler gives, targets that come and go at their
// times, and the eight channels as a uniform linear array with front-end
// errors. The expected values come from the geometry (c, carrier, element
// spacing), not from the simulator's own shortcuts.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>
#include <vector>

#include "frames.h"
#include "kovra_frame_format.h"
#include "options.h"
#include "scene.h"
#include "sim_payload.h"
#include "sim_process.h"
#include "test_support.h"

namespace {

using cd = std::complex<double>;
using xdmasim::Target;

constexpr double kC = 299792458.0;
constexpr double kFs = 30.72e6;
constexpr double kFrameRate = 7500.0;  // one frame = one 4096-sample pulse interval
constexpr double kInf = std::numeric_limits<double>::infinity();

// Range of one sample of delay: c / (2 fs) = 4.8794 m.
constexpr double kRangeBin = kC / (2 * kFs);

// Delay (whole samples) of a target that started at d0 samples, t seconds
// ago, approaching at the radial speed its Doppler gives; it leaves the
// window 1..127 at one edge and comes back in at the other.
long moving_delay(double d0, double doppler_hz, double carrier_hz, double t)
{
    const double v = doppler_hz * kC / (2 * carrier_hz);
    double d = d0 - v * t / kRangeBin;
    while (d < 0.5)
        d += 127;
    while (d >= 127.5)
        d -= 127;
    return std::lround(d);
}

Target target(double delay, double doppler, double ampl, bool moving = false, double az = NAN, double start = 0,
              double end = kInf)
{
    Target t;
    t.delay_samples = delay;
    t.doppler_hz = doppler;
    t.amplitude = ampl;
    t.moving = moving;
    t.has_azimuth = !std::isnan(az);
    t.azimuth_deg = t.has_azimuth ? az : 0;
    t.start_s = start;
    t.end_s = end;
    return t;
}

bool parse(std::vector<const char*> argv, xdmasim::Options& o, std::string& err)
{
    argv.insert(argv.begin(), "xdma-sim");
    return xdmasim::parse_options(static_cast<int>(argv.size()), const_cast<char**>(argv.data()), o, err);
}

// Rows of channel c, other than the impulse's own row, that carry anything.
std::set<int> echo_rows(const uint8_t* payload, int c, int impulse_row, float floor = 100)
{
    std::set<int> rows;
    for (int j = 0; j < 4096; ++j)
        if (j != impulse_row && std::abs(kt::sample_at(payload, j, c)) > floor)
            rows.insert(j);
    return rows;
}

TEST(SimOptions, TargetMarksScenarioAndWhenArrayModeIsOn)
{
    kt::TempDir dir;
    const std::string scen_az = dir.file("az.txt"), scen_plain = dir.file("plain.txt");
    auto write_text = [](const std::string& path, const std::string& text) {
        kt::write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
    };
    write_text(scen_az, "5 0 1 10 0 -\n");
    write_text(scen_plain, "5,0,1,-,0,-\n");
    const struct {
        std::vector<const char*> args;
        bool array;
        std::vector<bool> moving;  // per target, in order
    } cases[] = {
        {{}, false, {}},
        {{"--target", "37,937.5,0.25"}, false, {false}},
        {{"--target", "37,937.5,0.25,m"}, false, {true}},
        {{"--target", "37,937.5,0.25", "--moving"}, false, {true}},
        {{"--moving", "--target", "37,937.5,0.25,f", "--target", "40,0,1"}, false, {false, true}},
        {{"--target", "37,937.5,0.25,30"}, true, {false}},
        {{"--target", "37,937.5,0.25,-30,m"}, true, {true}},
        {{"--carrier-mhz", "900", "--target", "1,0,1,m"}, false, {true}},
        {{"--array"}, true, {}},
        {{"--spacing", "0.4"}, true, {}},
        {{"--rx-gain-db", "0,1,2,3,4,5,6,7"}, true, {}},
        {{"--rx-phase-deg", "0,25,-10,40,5,-30,15,20"}, true, {}},
        {{"--tx-gain-db", "0,0,0,0,0,0,0,-1"}, true, {}},
        {{"--tx-phase-deg", "1,0,0,0,0,0,0,0"}, true, {}},
        {{"--scenario", scen_az.c_str()}, true, {true}},
        {{"--scenario", scen_plain.c_str(), "--target", "4000,0,1"}, false, {false, true}},
    };
    for (const auto& c : cases) {
        xdmasim::Options o;
        std::string err;
        ASSERT_TRUE(parse(c.args, o, err)) << err;
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(o.array, c.array) << what;
        ASSERT_EQ(o.targets.size(), c.moving.size()) << what;
        for (size_t k = 0; k < c.moving.size(); ++k)
            EXPECT_EQ(o.targets[k].moving, c.moving[k]) << what << " target " << k;
    }

    xdmasim::Options o;
    std::string err;
    ASSERT_TRUE(parse({"--target", "37,937.5,0.25,-30.5,m", "--carrier-mhz", "1300", "--spacing", "0.25", "--rx-gain-db",
                       "0,1,2,3,4,5,6,-7.5", "--tx-phase-deg", "0,0,0,0,0,0,0,90"},
                      o, err))
        << err;
    EXPECT_TRUE(o.targets[0].has_azimuth);
    EXPECT_EQ(o.targets[0].azimuth_deg, -30.5);
    EXPECT_EQ(o.carrier_mhz, 1300.0);
    EXPECT_EQ(o.array_setup.spacing, 0.25);
    EXPECT_EQ(o.array_setup.rx_gain_db[7], -7.5);
    EXPECT_EQ(o.array_setup.tx_phase_deg[7], 90.0);
    EXPECT_EQ(o.array_setup.rx_phase_deg[3], 0.0);

    const std::vector<std::vector<const char*>> bad = {
        {"--target", "37,1,1,91"},          {"--target", "37,1,1,x"},      {"--target", "37,1,1,m,5"},
        {"--target", "37,1,1,5,m,m"},       {"--target", "37,1,1,"},       {"--target", "200,1,1,m"},
        {"--moving", "--target", "0,1,1"},  {"--carrier-mhz", "0"},        {"--spacing", "-0.5"},
        {"--rx-gain-db", "0,1,2,3,4,5,6"},  {"--rx-phase-deg", "0,1,2,3,4,5,6,7,8"},
        {"--tx-gain-db", "0,1,2,3,4,5,6,x"}, {"--scenario", "/nonexistent/scenario"},
    };
    for (const auto& argv : bad) {
        xdmasim::Options b;
        EXPECT_FALSE(parse(argv, b, err)) << argv[0] << " " << argv[1];
    }
}

TEST(SimScenario, ReadsOneTargetALineAndRefusesWhatItCannotRead)
{
    std::vector<Target> t;
    std::string err;
    ASSERT_TRUE(xdmasim::parse_scenario("# delay doppler ampl az start end\n"
                                        "\n"
                                        "  37  937.5  0.25  30  0.5  2.0   # crossing\n"
                                        "80,-468.75,0.125,-,0,-\n"
                                        "4000 0 1 - 1 3 f\r\n"
                                        "12\t0\t1\t-45\t0\t1\tm\n",
                                        t, err))
        << err;
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].delay_samples, 37.0);
    EXPECT_EQ(t[0].doppler_hz, 937.5);
    EXPECT_EQ(t[0].amplitude, 0.25);
    EXPECT_TRUE(t[0].has_azimuth);
    EXPECT_EQ(t[0].azimuth_deg, 30.0);
    EXPECT_EQ(t[0].start_s, 0.5);
    EXPECT_EQ(t[0].end_s, 2.0);
    EXPECT_TRUE(t[0].moving) << "scenario targets move unless marked f";
    EXPECT_FALSE(t[1].has_azimuth);
    EXPECT_TRUE(std::isinf(t[1].end_s));
    EXPECT_FALSE(t[2].moving);
    EXPECT_EQ(t[2].delay_samples, 4000.0) << "a fixed target may lie beyond the window";
    EXPECT_TRUE(t[3].moving);
    EXPECT_EQ(t[3].azimuth_deg, -45.0);

    const struct {
        const char* text;
        const char* line;  // named in the message
    } bad[] = {
        {"37 0 1 - 0\n", "line 1"},
        {"# ok\n37 0 1 - 0 1 m extra\n", "line 2"},
        {"37 0 1 - 1 1\n", "line 1"},           // ends as it starts
        {"37 0 1 - 2 1\n", "line 1"},
        {"37 0 1 - -1 1\n", "line 1"},
        {"200 0 1 - 0 1\n", "line 1"},          // moving, outside 1..127
        {"37 0 1 100 0 1\n", "line 1"},         // azimuth beyond 90
        {"37 zero 1 - 0 1\n", "line 1"},
        {"37 0 1 - 0 1 x\n", "line 1"},
        {"1 0 1 - 0 1\n\n3 0 1 - 0 1 q\n", "line 3"},
    };
    for (const auto& b : bad) {
        std::vector<Target> u;
        EXPECT_FALSE(xdmasim::parse_scenario(b.text, u, err)) << b.text;
        EXPECT_NE(err.find(b.line), std::string::npos) << b.text << ": " << err;
    }
}

constexpr int kImpulseRow = 10;
const std::complex<float> kImpulse(8000, 0);

std::vector<uint8_t> impulse_payload()
{
    return kt::payload_with([](int j, int) { return j == kImpulseRow ? kImpulse : std::complex<float>(); });
}

// A target approaching at v moves v / 7500 metres closer per frame; its
// echo of an impulse sits at the delay that distance leaves, frame after
// frame, with the phase its Doppler has turned to by the echo's sample.
TEST(SimMotion, DelayFollowsTheRadialVelocityOfTheDoppler)
{
    // Doppler 63476.5625 Hz at 2600 MHz is 3659.6 m/s: 0.1 sample a frame.
    const double fd = 63476.5625;
    const struct {
        const char* name;
        double d0, doppler, carrier_mhz;
        bool moving;
        int frames;
    } cases[] = {
        {"approaching", 100.25, fd, 2600, true, 300},
        {"receding", 20.25, -fd, 2600, true, 300},
        {"half the carrier, twice the speed", 100.25, fd, 1300, true, 300},
        {"through bin 1, back in at 127", 5.25, fd, 2600, true, 300},
        {"through bin 127, back in at 1", 120.25, -fd, 2600, true, 300},
        {"still without Doppler", 60, 0, 2600, true, 50},
        {"fixed though Doppler-shifted", 100.25, fd, 2600, false, 100},
    };
    const auto tx = impulse_payload();
    for (const auto& c : cases) {
        xdmasim::SceneSetup setup;
        setup.targets = {target(c.d0, c.doppler, 0.5, c.moving)};
        setup.carrier_hz = c.carrier_mhz * 1e6;
        xdmasim::Scene scene(setup);
        std::vector<uint8_t> out(KOVRA_PAYLOAD_SIZE);
        std::set<long> seen;
        for (int m = 0; m < c.frames; ++m) {
            const double t = m / kFrameRate;
            ASSERT_EQ(scene.time_s(), t) << c.name;
            scene.render(tx.data(), out.data(), m > 0);
            const long delay = c.moving ? moving_delay(c.d0, c.doppler, c.carrier_mhz * 1e6, t) : std::lround(c.d0);
            const std::set<int> rows = echo_rows(out.data(), 0, kImpulseRow);
            ASSERT_EQ(rows, std::set<int>{kImpulseRow + static_cast<int>(delay)}) << c.name << ", frame " << m;
            const int row = kImpulseRow + static_cast<int>(delay);
            const std::complex<float> echo = kt::sample_at(out, row, 3);
            EXPECT_NEAR(std::abs(echo), 0.5 * std::abs(kImpulse), 2.0) << c.name << ", frame " << m;
            const double phase = 2 * M_PI * c.doppler * (m * 4096.0 + row) / kFs;
            EXPECT_LT(std::abs(std::arg(cd(echo.real(), echo.imag()) * std::polar(1.0, -phase))), 0.01)
                << c.name << ", frame " << m;
            seen.insert(delay);
        }
        if (std::string(c.name).find("back in") != std::string::npos) {
            EXPECT_TRUE(seen.count(1) && seen.count(127)) << c.name << ": crossed the edge";
        }
    }
    // After 300 frames (40 ms) at 3659.6 m/s a target is 146.4 m (30 bins) closer.
    EXPECT_EQ(moving_delay(100.25, fd, 2600e6, 300 / kFrameRate), 70);
}

// Targets are in the scene from their start to their end, judged at each
// interval's start; a moving one starts from its delay at its start time.
TEST(SimMotion, ScenarioTargetsComeAndGoAtTheirTimes)
{
    const double fd = 63476.5625;
    xdmasim::SceneSetup setup;
    setup.targets = {target(30, 0, 0.5, false, NAN, 0.002, 0.004),     // frames 15 to 29
                     target(60.25, fd, 0.25, true, NAN, 0.0032, kInf),  // from frame 24 on
                     target(90, 0, 0.25, true, NAN, 0, 0.001)};        // frames 0 to 7
    xdmasim::Scene scene(setup);
    const auto tx = impulse_payload();
    std::vector<uint8_t> out(KOVRA_PAYLOAD_SIZE);
    for (int m = 0; m < 60; ++m) {
        scene.render(tx.data(), out.data(), m > 0);
        const double t = m / kFrameRate;
        std::set<int> expected;
        for (const Target& g : setup.targets)
            if (t >= g.start_s && t < g.end_s)
                expected.insert(kImpulseRow + static_cast<int>(
                                                  g.moving ? moving_delay(g.delay_samples, g.doppler_hz, 2600e6, t - g.start_s)
                                                           : std::lround(g.delay_samples)));
        EXPECT_EQ(echo_rows(out.data(), 5, kImpulseRow), expected) << "frame " << m;
    }
}

std::complex<double> error_of(double gain_db, double phase_deg)
{
    return std::polar(std::pow(10.0, gain_db / 20), phase_deg * M_PI / 180);
}

// Eight elements half a wavelength apart (or as set): the echo of a target
// at AZ on receive channel c is what the transmit array sends that way,
// times the path difference 2 pi c s sin(AZ) and the channel's own error;
// the direct path reaches all channels alike but for their errors.
TEST(SimArray, EchoAndDirectPathFollowTheArrayGeometryAndChannelErrors)
{
    const double none[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const double rx_g[8] = {0, 1, -2, 3, -1, 0.5, 2, -3}, rx_p[8] = {0, 25, -10, 40, 5, -30, 15, 20};
    const double tx_g[8] = {0.5, -1, 0, 2, -2.5, 1, 0, -0.5}, tx_p[8] = {10, -20, 0, 30, -5, 12, -30, 3};
    const struct {
        const char* name;
        double az;  // NAN: a target without one
        double spacing;
        const double *rxg, *rxp, *txg, *txp;
    } cases[] = {
        {"broadside", 0, 0.5, none, none, none, none},
        {"no azimuth is broadside", NAN, 0.5, none, none, none, none},
        {"-60 degrees", -60, 0.5, none, none, none, none},
        {"35 degrees, receive errors", 35, 0.5, rx_g, rx_p, none, none},
        {"20 degrees, quarter wavelength, transmit errors", 20, 0.25, none, none, tx_g, tx_p},
        {"-20 degrees, every error", -20, 0.5, rx_g, rx_p, tx_g, tx_p},
        {"60 degrees, every error, 0.7 wavelength", 60, 0.7, rx_g, rx_p, tx_g, tx_p},
    };
    // Each transmit channel plays its own value, so the transmit sum is not
    // the same at every angle.
    auto tx_value = [](int t) { return std::polar(6000.0, 0.7 * t) * (1.0 + 0.05 * t); };
    const auto tx = kt::payload_with([&](int j, int c) {
        const cd v = tx_value(c);
        return j == kImpulseRow ? std::complex<float>(float(std::round(v.real())), float(std::round(v.imag())))
                                : std::complex<float>();
    });
    const int delay = 100;
    const double ampl = 1.0, loop_gain = 0.75;
    for (const auto& c : cases) {
        xdmasim::SceneSetup setup;
        setup.targets = {target(delay, 0, ampl, false, c.az)};
        setup.loopback_gain = loop_gain;
        setup.array = true;
        setup.array_setup.spacing = c.spacing;
        std::copy(c.rxg, c.rxg + 8, setup.array_setup.rx_gain_db);
        std::copy(c.rxp, c.rxp + 8, setup.array_setup.rx_phase_deg);
        std::copy(c.txg, c.txg + 8, setup.array_setup.tx_gain_db);
        std::copy(c.txp, c.txp + 8, setup.array_setup.tx_phase_deg);
        xdmasim::Scene scene(setup);
        std::vector<uint8_t> out(KOVRA_PAYLOAD_SIZE);
        scene.render(tx.data(), out.data());

        const double sin_az = std::isnan(c.az) ? 0 : std::sin(c.az * M_PI / 180);
        const double step = 2 * M_PI * c.spacing * sin_az;  // phase between neighbouring elements
        cd radiated = 0, coupled = 0;
        for (int t = 0; t < 8; ++t) {
            const cd x(std::round(tx_value(t).real()), std::round(tx_value(t).imag()));
            radiated += error_of(c.txg[t], c.txp[t]) * std::polar(1.0, step * t) * x;
            coupled += error_of(c.txg[t], c.txp[t]) * x;
        }
        // Every transmit-receive pair carries 1/8 of the echo; the coupling
        // network passes 1/8 of the transmit sum to each receiver.
        radiated *= ampl / 8;
        coupled *= loop_gain / 8;
        ASSERT_GT(std::abs(radiated), 400.0) << c.name << ": the test wants an echo well above rounding";
        for (int ch = 0; ch < 8; ++ch) {
            const cd rx = error_of(c.rxg[ch], c.rxp[ch]);
            const cd echo_expected = rx * std::polar(1.0, step * ch) * radiated;
            const std::complex<float> echo = kt::sample_at(out, kImpulseRow + delay, ch);
            EXPECT_LT(std::abs(cd(echo.real(), echo.imag()) - echo_expected), 1.5) << c.name << ", channel " << ch;
            const std::complex<float> direct = kt::sample_at(out, kImpulseRow, ch);
            EXPECT_LT(std::abs(cd(direct.real(), direct.imag()) - rx * coupled), 1.5) << c.name << ", channel " << ch;
        }
        // The same read as an array engineer reads it: neighbouring channels'
        // echoes differ by the path step plus the injected phase difference,
        // their levels by the injected gains; the direct path only by the errors.
        for (int ch = 1; ch < 8; ++ch) {
            const cd e0(kt::sample_at(out, kImpulseRow + delay, ch - 1).real(),
                        kt::sample_at(out, kImpulseRow + delay, ch - 1).imag());
            const cd e1(kt::sample_at(out, kImpulseRow + delay, ch).real(),
                        kt::sample_at(out, kImpulseRow + delay, ch).imag());
            const double want = step + (c.rxp[ch] - c.rxp[ch - 1]) * M_PI / 180;
            EXPECT_LT(std::abs(std::arg(e1 / e0 * std::polar(1.0, -want))), 0.01) << c.name << ", channel " << ch;
            EXPECT_NEAR(20 * std::log10(std::abs(e1) / std::abs(e0)), c.rxg[ch] - c.rxg[ch - 1], 0.05)
                << c.name << ", channel " << ch;
            const cd d0(kt::sample_at(out, kImpulseRow, 0).real(), kt::sample_at(out, kImpulseRow, 0).imag());
            const cd d1(kt::sample_at(out, kImpulseRow, ch).real(), kt::sample_at(out, kImpulseRow, ch).imag());
            const cd unerrored = d1 / error_of(c.rxg[ch], c.rxp[ch]) - d0 / error_of(c.rxg[0], c.rxp[0]);
            EXPECT_LT(std::abs(unerrored), 2.5) << c.name << ": direct path, channel " << ch;
        }
    }
}

// Without array mode each receive channel hears its own transmit channel
// only, on the direct path and in the echo alike.
TEST(SimArray, WithoutArrayModeEachChannelHearsItsOwnTransmitter)
{
    xdmasim::SceneSetup setup;
    setup.targets = {target(100, 0, 0.5, false, NAN)};
    xdmasim::Scene scene(setup);
    const auto tx = kt::payload_with([](int j, int c) {
        return j == kImpulseRow ? std::complex<float>(float(1000 * (c + 1)), float(-300 * c)) : std::complex<float>();
    });
    std::vector<uint8_t> out(KOVRA_PAYLOAD_SIZE);
    scene.render(tx.data(), out.data());
    for (int c = 0; c < 8; ++c) {
        const std::complex<float> x(float(1000 * (c + 1)), float(-300 * c));
        EXPECT_EQ(kt::sample_at(out, kImpulseRow, c), x) << c;
        EXPECT_EQ(kt::sample_at(out, kImpulseRow + 100, c), 0.5f * x) << c;
    }
}

// The running board: the options reach the scene and its simulated time is
// the count of frames it has produced. Frames are read straight from the
// card-to-host pipe and checked with the simulator's own frame code.
TEST(SimBoard, MovingScenarioAndArrayTargetsThroughTheBoard)
{
    kt::TempDir dir;
    const std::string scenario = dir.file("scene.txt");
    const std::string text = "# delay doppler amplitude azimuth start end\n"
                             "40 0 0.25 20 0.01 0.02\n"
                             "120 0 0.25 - 0.005 - f\n";
    kt::write_file(scenario, std::vector<uint8_t>(text.begin(), text.end()));
    const double fd = 31738.28125;  // at 1300 MHz: 0.1 sample a frame
    const double rx_p[8] = {0, 25, -10, 40, 5, -30, 15, 20};
    kt::SimProcess sim(dir.file("b"), {"--rate", "0", "--noise", "0", "--carrier-mhz", "1300", "--target",
                                       "100.25,31738.28125,0.25,m", "--scenario", scenario, "--rx-phase-deg",
                                       "0,25,-10,40,5,-30,15,20"});
    ASSERT_TRUE(sim.ready());
    const int h2c = open((dir.file("b") + "/xdma0_h2c_0").c_str(), O_WRONLY);
    const int c2h = open((dir.file("b") + "/xdma0_c2h_0").c_str(), O_RDONLY);
    ASSERT_GE(h2c, 0);
    ASSERT_GE(c2h, 0);
    // Fewer than the board queues, so writing never waits for the reader.
    std::vector<uint8_t> frame(KOVRA_FRAME_SIZE);
    xdmasim::build_frame(frame.data());
    const auto payload = impulse_payload();
    std::memcpy(frame.data() + KOVRA_PAYLOAD_OFFSET, payload.data(), payload.size());
    for (int k = 0; k < 200; ++k)
        for (size_t done = 0; done < frame.size();) {
            const ssize_t r = write(h2c, frame.data() + done, frame.size() - done);
            ASSERT_GT(r, 0);
            done += static_cast<size_t>(r);
        }

    const double step = M_PI * std::sin(20 * M_PI / 180);
    int checked = 0, with_az = 0;
    // Frames go on (silent) while the DAC waits for the first written frame,
    // so reading goes on until enough of them carried the impulse.
    for (int m = 0; m < 180 || checked < 150; ++m) {
        ASSERT_LT(m, 1000) << "frames with the impulse: " << checked;
        size_t done = 0;
        while (done < frame.size()) {
            const ssize_t r = read(c2h, frame.data() + done, frame.size() - done);
            ASSERT_GT(r, 0);
            done += static_cast<size_t>(r);
        }
        ASSERT_TRUE(xdmasim::frame_valid(frame.data())) << "frame " << m;
        const uint8_t* p = frame.data() + KOVRA_PAYLOAD_OFFSET;
        if (std::abs(kt::sample_at(p, kImpulseRow, 0)) < 1000)
            continue;  // the DAC had nothing to play in this interval
        ++checked;
        const double t = m / kFrameRate;
        std::set<int> expected = {kImpulseRow + static_cast<int>(moving_delay(100.25, fd, 1300e6, t))};
        if (t >= 0.01 && t < 0.02)
            expected.insert(kImpulseRow + 40);
        if (t >= 0.005)
            expected.insert(kImpulseRow + 120);
        ASSERT_EQ(echo_rows(p, 0, kImpulseRow), expected) << "frame " << m;
        for (int ch = 1; ch < 8; ++ch) {
            auto c = [&](int j, int k) { return cd(kt::sample_at(p, j, k).real(), kt::sample_at(p, j, k).imag()); };
            const double injected = (rx_p[ch] - rx_p[ch - 1]) * M_PI / 180;
            EXPECT_LT(std::abs(std::arg(c(kImpulseRow, ch) / c(kImpulseRow, ch - 1) * std::polar(1.0, -injected))), 0.01)
                << "direct path, frame " << m << ", channel " << ch;
            if (expected.count(kImpulseRow + 40)) {
                const cd e = c(kImpulseRow + 40, ch) / c(kImpulseRow + 40, ch - 1);
                EXPECT_LT(std::abs(std::arg(e * std::polar(1.0, -(step + injected)))), 0.01)
                    << "echo at 20 degrees, frame " << m << ", channel " << ch;
                with_az += ch == 1;
            }
        }
    }
    EXPECT_GT(with_az, 30) << "frames with the scenario's target at 20 degrees";
    close(h2c);
    close(c2h);
    EXPECT_EQ(sim.stop(), 0);
}

}  // namespace
