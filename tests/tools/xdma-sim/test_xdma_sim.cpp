// The board simulator: its options, its receiver scene (checked against
// the physics of a delayed, Doppler-shifted echo), its frame parser, and
// the running program seen from outside through its nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <vector>

#include "frames.h"
#include "kovra_frame_format.h"
#include "frame_builder.h"
#include "options.h"
#include "replay.h"
#include "scene.h"
#include "sim_payload.h"
#include "sim_process.h"
#include "test_support.h"

namespace {

using xdmasim::Options;

TEST(SimOptions, ParsesEveryOptionAndRefusesBadValues)
{
    std::vector<const char*> good = {"xdma-sim", "--dir", "/tmp/x", "--board", "2", "--rate", "0",
                                     "--target", "100,500.5,0.25", "--target", "7,-3,1",
                                     "--noise", "3.5", "--temperature", "30.02", "--bad-trailer-every", "10",
                                     "--garbage", "100", "--stall-after", "40", "--replay", "/tmp/f.bin"};
    Options o;
    std::string err;
    ASSERT_TRUE(xdmasim::parse_options(static_cast<int>(good.size()), const_cast<char**>(good.data()), o, err)) << err;
    EXPECT_EQ(o.dir, "/tmp/x");
    EXPECT_EQ(o.board, 2u);
    EXPECT_EQ(o.rate, 0.0);
    ASSERT_EQ(o.targets.size(), 2u);
    EXPECT_EQ(o.targets[0].delay_samples, 100.0);
    EXPECT_EQ(o.targets[0].doppler_hz, 500.5);
    EXPECT_EQ(o.targets[0].amplitude, 0.25);
    EXPECT_EQ(o.targets[1].doppler_hz, -3.0);
    EXPECT_EQ(o.noise, 3.5);
    EXPECT_EQ(o.temperature, 30.02);
    EXPECT_EQ(o.bad_trailer_every, 10u);
    EXPECT_EQ(o.garbage_bytes, 100u);
    EXPECT_EQ(o.stall_after, 40u);
    EXPECT_EQ(o.replay, "/tmp/f.bin");

    const std::vector<std::vector<const char*>> bad = {
        {"xdma-sim", "--board", "8"},       {"xdma-sim", "--rate", "-1"},
        {"xdma-sim", "--target", "1,2"},    {"xdma-sim", "--target", "-5,0,1"},
        {"xdma-sim", "--noise", "abc"},     {"xdma-sim", "--garbage", "-3"},
        {"xdma-sim", "--frobnicate", "1"},  {"xdma-sim", "--dir"},
        {"xdma-sim", "--replay", ""},
    };
    for (const auto& argv : bad) {
        Options b;
        EXPECT_FALSE(xdmasim::parse_options(static_cast<int>(argv.size()), const_cast<char**>(argv.data()), b, err))
            << argv[1];
    }
}

using kt::payload_with;

std::complex<float> at(const std::vector<uint8_t>& p, int j, int c)
{
    return kt::sample_at(p, j, c);
}

TEST(SimScene, LoopbackIsExactWithoutTargetsOrNoise)
{
    xdmasim::Scene scene({}, 0.0);
    auto tx = payload_with([](int j, int c) { return std::complex<float>(float(j - 2048), float(c * 100 - 400)); });
    std::vector<uint8_t> out(KOVRA_PAYLOAD_SIZE, 1);
    scene.render(tx.data(), out.data());
    EXPECT_EQ(out, tx);
    scene.render(nullptr, out.data());
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; })) << "nothing sent: silence";
}

// The direct path scaled by the loopback gain, with and without echoes; the
// channel offsets and the echo itself are not scaled.
TEST(SimScene, LoopbackGainScalesOnlyTheDirectPath)
{
    for (bool withTarget : {false, true}) {
        std::vector<xdmasim::Target> targets;
        if (withTarget)
            targets.push_back({100.0, 0.0, 0.5});
        xdmasim::Scene scene(targets, 0.0, 10.0, 0.5);
        auto tx = payload_with([](int j, int) { return j == 10 ? std::complex<float>(8000, -4000) : std::complex<float>(); });
        std::vector<uint8_t> out(KOVRA_PAYLOAD_SIZE);
        scene.render(tx.data(), out.data());
        EXPECT_EQ(at(out, 10, 0), std::complex<float>(4000, -2000)) << withTarget;
        EXPECT_EQ(at(out, 10, 2), std::complex<float>(4020, -2000)) << withTarget;
        if (withTarget) {
            EXPECT_EQ(at(out, 110, 0), std::complex<float>(4000, -2000));
        }
    }
}

// An impulse comes back at its own sample plus, scaled by the amplitude,
// at the target's delay, in the next pulse interval when the delay crosses
// the frame boundary.
TEST(SimScene, EchoArrivesAtTheTargetDelay)
{
    xdmasim::Scene scene({{100.0, 0.0, 0.5}, {4100.0, 0.0, 0.25}}, 0.0);
    auto tx = payload_with([](int j, int) { return j == 10 ? std::complex<float>(8000, -4000) : std::complex<float>(); });
    std::vector<uint8_t> out(KOVRA_PAYLOAD_SIZE), next(KOVRA_PAYLOAD_SIZE);
    scene.render(tx.data(), out.data());
    scene.render(nullptr, next.data());
    for (int c : {0, 7}) {
        EXPECT_EQ(at(out, 10, c), std::complex<float>(8000, -4000));
        EXPECT_EQ(at(out, 110, c), std::complex<float>(4000, -2000));
        EXPECT_EQ(at(next, 14, c), std::complex<float>(2000, -1000)) << "4110 - 4096";
    }
    size_t nonzero = 0;
    for (int j = 0; j < 4096; ++j)
        nonzero += at(out, j, 3) != std::complex<float>() ? 1 : 0;
    EXPECT_EQ(nonzero, 2u);
}

// A constant transmission reflected by a moving target: the echo's phase
// turns by 2 pi fd / fs per sample.
TEST(SimScene, EchoIsDopplerShifted)
{
    const double fd = 150000.0, fs = 30.72e6;
    xdmasim::Scene scene({{0.0, fd, 1.0}}, 0.0);
    // Loopback plus echo of a constant c: c (1 + e^{j w n}); the echo alone is
    // what remains after subtracting the loopback.
    auto tx = payload_with([](int, int) { return std::complex<float>(10000, 0); });
    std::vector<uint8_t> out(KOVRA_PAYLOAD_SIZE);
    scene.render(tx.data(), out.data());
    double max_err = 0;
    for (int j = 1; j < 4096; ++j) {
        std::complex<double> e0(at(out, j - 1, 2).real() - 10000.0, at(out, j - 1, 2).imag());
        std::complex<double> e1(at(out, j, 2).real() - 10000.0, at(out, j, 2).imag());
        double turn = std::arg(e1 / e0);
        max_err = std::max(max_err, std::abs(turn - 2 * M_PI * fd / fs));
    }
    EXPECT_LT(max_err, 1e-3);
}

// A pulse train's repeated payload is not decoded again; what comes out is
// what a scene told nothing about repeats renders, through silence, a
// change of payload and echoes reaching back across intervals.
TEST(SimScene, RepeatedPayloadRendersAsIfDecodedAgain)
{
    const std::vector<xdmasim::Target> targets = {{100.0, 937.5, 0.5}, {4100.0, -2812.5, 0.25}, {9000.0, 0.0, 0.1}};
    xdmasim::Scene told(targets, 3.0, 5.0, 0.5, 11), untold(targets, 3.0, 5.0, 0.5, 11);
    auto a = payload_with([](int j, int c) { return std::complex<float>(float((j * 7 + c) % 2000 - 1000), float(j % 300)); });
    auto b = payload_with([](int j, int c) { return std::complex<float>(float(c * 50), float(-(j % 500))); });
    // Payload per interval (null: nothing played) and whether it repeats the one before.
    const std::vector<std::pair<const std::vector<uint8_t>*, bool>> sequence = {
        {&a, false}, {&a, true}, {&a, true}, {&a, true}, {&a, true}, {&a, true}, {nullptr, false}, {nullptr, false},
        {&b, false}, {&b, true}, {&a, false}, {&a, true}, {&a, true}, {&a, true}, {&a, true},
    };
    std::vector<uint8_t> x(KOVRA_PAYLOAD_SIZE), y(KOVRA_PAYLOAD_SIZE);
    for (size_t k = 0; k < sequence.size(); ++k) {
        const uint8_t* tx = sequence[k].first ? sequence[k].first->data() : nullptr;
        told.render(tx, x.data(), sequence[k].second);
        untold.render(tx, y.data());
        ASSERT_EQ(x, y) << "interval " << k;
    }
}

TEST(SimScene, NoiseHasTheRequestedSpread)
{
    xdmasim::Scene scene({}, 20.0);
    std::vector<uint8_t> out(KOVRA_PAYLOAD_SIZE);
    double sum = 0, sum2 = 0;
    size_t n = 0;
    for (int f = 0; f < 4; ++f) {
        scene.render(nullptr, out.data());
        for (int j = 0; j < 4096; ++j)
            for (int c = 0; c < 8; ++c) {
                double v = at(out, j, c).real();
                sum += v;
                sum2 += v * v;
                ++n;
            }
    }
    double mean = sum / n, sd = std::sqrt(sum2 / n - mean * mean);
    EXPECT_NEAR(mean, 0.0, 0.5);
    EXPECT_NEAR(sd, 20.0, 1.0);
}

// Stored frames: only whole frames are taken, and they come back in a loop.
TEST(SimReplay, TakesOnlyFilesOfWholeFrames)
{
    kt::TempDir dir;
    const auto f0 = kt::make_frame([](uint32_t r, uint32_t c) { return r * 8 + c; });
    const auto f1 = kt::make_frame([](uint32_t r, uint32_t c) { return 0x10000u * (r + c); });
    std::vector<uint8_t> two(f0);
    two.insert(two.end(), f1.begin(), f1.end());
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
    } cases[] = {
        {"empty", {}, false},
        {"a frame and a byte", [&] { auto b = f0; b.push_back(0); return b; }(), false},
        {"half a frame", std::vector<uint8_t>(f0.begin(), f0.begin() + KOVRA_FRAME_SIZE / 2), false},
        {"two frames", two, true},
    };
    for (const auto& c : cases) {
        kt::write_file(dir.file(c.name), c.bytes);
        xdmasim::ReplayFrames r;
        std::string err;
        EXPECT_EQ(r.load(dir.file(c.name), err), c.ok) << c.name;
        EXPECT_EQ(err.empty(), c.ok) << c.name << ": " << err;
    }
    xdmasim::ReplayFrames missing;
    std::string err;
    EXPECT_FALSE(missing.load(dir.file("absent"), err));
    EXPECT_NE(err.find("absent"), std::string::npos) << err;

    xdmasim::ReplayFrames r;
    ASSERT_TRUE(r.load(dir.file("two frames"), err));
    ASSERT_EQ(r.count(), 2u);
    EXPECT_EQ(std::memcmp(r.frame(0), f0.data(), KOVRA_FRAME_SIZE), 0);
    EXPECT_EQ(std::memcmp(r.frame(3), f1.data(), KOVRA_FRAME_SIZE), 0);
}

TEST(SimFrames, ParserSeparatesGoodBadAndGarbage)
{
    std::vector<uint8_t> f(KOVRA_FRAME_SIZE), bad(KOVRA_FRAME_SIZE);
    xdmasim::build_frame(f.data());
    EXPECT_TRUE(xdmasim::frame_valid(f.data()));
    bad = f;
    bad[KOVRA_MARKER_OFFSET + 77] = 0;
    EXPECT_FALSE(xdmasim::frame_valid(bad.data())) << "a damaged marker word";
    std::vector<uint8_t> stream(100, 0x33);
    for (auto* x : {&f, &bad, &f})
        stream.insert(stream.end(), x->begin(), x->end());
    xdmasim::FrameParser parser;
    std::vector<bool> seen;
    // Fed in awkward pieces.
    for (size_t pos = 0; pos < stream.size(); pos += 7777)
        parser.feed(stream.data() + pos, std::min<size_t>(7777, stream.size() - pos),
                    [&](const uint8_t*, bool good) { seen.push_back(good); });
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

// The running program, seen through its nodes.
class SimProgram : public ::testing::Test {
protected:
    kt::TempDir dir_;
    std::string board() const { return dir_.file("b"); }
};

TEST_F(SimProgram, CreatesItsNodesAndRemovesThemOnSigterm)
{
    auto sim = std::make_unique<kt::SimProcess>(board(), std::vector<std::string>{"--board", "3", "--temperature", "30.02"});
    ASSERT_TRUE(sim->ready());
    EXPECT_EQ(sim->output().substr(0, board().size() + 1), board() + "\n") << "first line: the directory";
    struct stat st;
    ASSERT_EQ(stat((board() + "/xdma3_user").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1048576);
    ASSERT_EQ(stat((board() + "/xdma3_control").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4096);
    for (const char* n : {"/xdma3_h2c_0", "/xdma3_c2h_0"}) {
        ASSERT_EQ(stat((board() + n).c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << n;
    }
    const std::string user = board() + "/xdma3_user";
    EXPECT_EQ(kt::get_register(user, 0x000) & 1, 1u);
    EXPECT_EQ(kt::get_register(user, 0x100) & 1, 1u);
    EXPECT_EQ(kt::get_register(user, 0x300), 1u);
    EXPECT_EQ(kt::get_register(user, 0x400), 1u);
    EXPECT_EQ(kt::get_register(user, 0x700), 0x9A00u) << "30.02 degrees as the sensor word";
    // The board keeps its registers current.
    kt::set_register(user, 0x300, 0);
    EXPECT_TRUE(kt::eventually([&] { return kt::get_register(user, 0x300) == 1; }));

    EXPECT_EQ(sim->stop(), 0);
    EXPECT_NE(sim->output().find("c2h frames sent="), std::string::npos) << sim->output();
    EXPECT_NE(stat(board().c_str(), &st), 0) << "nodes and the directory it created are gone";
}

// Frames written straight into the host-to-card pipe: a DAC playing five
// frames a second falls behind and the transmit gate closes; a damaged frame is counted bad.
TEST_F(SimProgram, TransmitGateClosesWhileTheDacIsBehind)
{
    auto sim = std::make_unique<kt::SimProcess>(board(), std::vector<std::string>{"--rate", "5", "--noise", "0"});
    ASSERT_TRUE(sim->ready());
    const std::string user = board() + "/xdma0_user";
    int h2c = open((board() + "/xdma0_h2c_0").c_str(), O_WRONLY);
    ASSERT_GE(h2c, 0);
    std::vector<uint8_t> f(KOVRA_FRAME_SIZE), bad;
    xdmasim::build_frame(f.data());
    bad = f;
    bad[KOVRA_TRAILER_OFFSET + 5] = 0;
    auto put = [&](const std::vector<uint8_t>& x) {
        size_t done = 0;
        while (done < x.size()) {
            ssize_t r = write(h2c, x.data() + done, x.size() - done);
            ASSERT_GT(r, 0);
            done += static_cast<size_t>(r);
        }
    };
    put(bad);
    for (int k = 0; k < 20; ++k)
        put(f);
    EXPECT_TRUE(kt::eventually([&] { return (kt::get_register(user, 0x000) & 1) == 0; })) << "gate closed";
    EXPECT_TRUE(kt::eventually([&] { return (kt::get_register(user, 0x000) & 1) == 1; }, 10000))
        << "and open again once the DAC caught up";
    close(h2c);
    EXPECT_EQ(sim->stop(), 0);
    EXPECT_NE(sim->output().find("h2c frames good=20 bad=1"), std::string::npos) << sim->output();
}

// A host that does not read: paced frames beyond what the board holds are
// dropped, and the board says how many in its register 0x800.
TEST_F(SimProgram, DroppedFramesAreCountedInARegister)
{
    auto sim = std::make_unique<kt::SimProcess>(board(), std::vector<std::string>{"--rate", "2000"});
    ASSERT_TRUE(sim->ready());
    const std::string user = board() + "/xdma0_user";
    EXPECT_EQ(kt::get_register(user, 0x800), 0u);
    const int c2h = open((board() + "/xdma0_c2h_0").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(c2h, 0);
    EXPECT_TRUE(kt::eventually([&] { return kt::get_register(user, 0x800) >= 10; }, 10000));
    const uint32_t seen = kt::get_register(user, 0x800);
    EXPECT_EQ(sim->stop(), 0);
    close(c2h);
    const std::size_t at = sim->output().find("dropped=");
    ASSERT_NE(at, std::string::npos) << sim->output();
    EXPECT_GE(std::stoull(sim->output().substr(at + 8)), seen) << sim->output();
}

// Each write of the register tool opens the user node for writing and closes
// it again; the board counts those, and nothing else.
TEST_F(SimProgram, CountsRegisterWritesMadeThroughTheUserNode)
{
    auto sim = std::make_unique<kt::SimProcess>(board(), std::vector<std::string>{"--rate", "5"});
    ASSERT_TRUE(sim->ready());
    const std::string user = board() + "/xdma0_user";
    for (int k = 0; k < 3; ++k)
        kt::set_register(user, 0x200, static_cast<uint32_t>(k));
    const int reader = open(user.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    close(reader);
    EXPECT_EQ(sim->stop(), 0);
    EXPECT_NE(sim->output().find("xdma-sim: register writes=3\n"), std::string::npos) << sim->output();
}

// A board started over the nodes of one that died makes new nodes: a program
// still mapping the old register window keeps a whole (stale) file instead of
// faulting on a truncated one, and can tell the node was replaced.
TEST_F(SimProgram, StartsWithNewNodesOverLeftoverOnes)
{
    ASSERT_EQ(mkdir(board().c_str(), 0755), 0);
    const std::string user = board() + "/xdma0_user";
    const int old = open(user.c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(old, 0);
    ASSERT_EQ(ftruncate(old, 1 << 20), 0);
    struct stat before;
    ASSERT_EQ(fstat(old, &before), 0);

    auto sim = std::make_unique<kt::SimProcess>(board(), std::vector<std::string>{"--rate", "5"});
    ASSERT_TRUE(sim->ready());
    struct stat held;
    struct stat now;
    ASSERT_EQ(fstat(old, &held), 0);
    ASSERT_EQ(stat(user.c_str(), &now), 0);
    EXPECT_EQ(held.st_size, 1 << 20);
    EXPECT_NE(now.st_ino, before.st_ino);
    close(old);
    EXPECT_EQ(sim->stop(), 0);
}

// A host reading from a board that replays stored frames gets them in
// order, over and over; a bad replay file stops the board before it starts.
TEST_F(SimProgram, ReplaysStoredFramesInALoop)
{
    const auto f0 = kt::make_frame([](uint32_t r, uint32_t c) { return r * 8 + c; });
    const auto f1 = kt::make_frame([](uint32_t r, uint32_t c) { return 0x10000u * (r + c) + 1; });
    std::vector<uint8_t> two(f0);
    two.insert(two.end(), f1.begin(), f1.end());
    const std::string file = dir_.file("frames.bin");
    kt::write_file(file, two);

    auto sim = std::make_unique<kt::SimProcess>(board(), std::vector<std::string>{"--rate", "0", "--replay", file});
    ASSERT_TRUE(sim->ready());
    int c2h = open((board() + "/xdma0_c2h_0").c_str(), O_RDONLY);
    ASSERT_GE(c2h, 0);
    std::vector<uint8_t> got(5 * KOVRA_FRAME_SIZE);
    size_t done = 0;
    while (done < got.size()) {
        ssize_t r = read(c2h, got.data() + done, got.size() - done);
        ASSERT_GT(r, 0);
        done += static_cast<size_t>(r);
    }
    close(c2h);
    for (size_t k = 0; k < 5; ++k)
        EXPECT_EQ(std::memcmp(got.data() + k * KOVRA_FRAME_SIZE, (k % 2 ? f1 : f0).data(), KOVRA_FRAME_SIZE), 0)
            << "frame " << k;
    EXPECT_EQ(sim->stop(), 0);

    const std::string broken = dir_.file("broken.bin");
    kt::write_file(broken, std::vector<uint8_t>(1000, 0x5A));
    const std::string cmd = std::string(XDMA_SIM_PATH) + " --dir " + dir_.file("b2") + " --replay " + broken +
                            " > /dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    struct stat st;
    EXPECT_NE(stat(dir_.file("b2").c_str(), &st), 0) << "no nodes left behind";
}

}  // namespace
