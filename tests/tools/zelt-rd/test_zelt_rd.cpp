// Runs the zelt-rd program on synthetic captures and on bad input.

#include "noise.h"
#include "sample_file.h"
#include "sigmf_meta.h"
#include "waveform.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using cf = std::complex<float>;

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

class ZeltRd : public ::testing::Test {
protected:
    std::string path(const std::string& name) const
    {
        return dir_.path().toStdString() + "/" + name;
    }

    Outcome run(const std::string& args) const
    {
        const std::string out = path("stdout.txt"), err = path("stderr.txt");
        const std::string cmd =
            std::string("'") + ZELT_RD_PATH + "' " + args + " >'" + out + "' 2>'" + err + "'";
        const int raw = std::system(cmd.c_str());
        Outcome r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    // The standard train as received `delay` samples late, plus a target a
    // further `targetDelay` samples out, turning by fd of Doppler.
    static std::vector<cf> capture(int delay, int targetDelay, double fd)
    {
        const auto train = standardLfmPulseTrain();
        std::vector<cf> x(train.size());
        const double perPulse = 2 * M_PI * fd * 4096 / 30.72e6;
        for (std::size_t i = delay; i < x.size(); ++i) {
            const std::size_t src = i - delay;
            x[i] = train[src];
            if (src >= std::size_t(targetDelay)) {
                const std::size_t echo = src - targetDelay;
                x[i] += 0.5f * train[echo] * std::polar(1.0f, float(perPulse * double(echo / 4096)));
            }
        }
        addGaussianNoise(x, 0.01f);
        return x;
    }

    QTemporaryDir dir_;
};

TEST_F(ZeltRd, FindsTheDelayedTrainAndTheMovingTarget)
{
    ASSERT_TRUE(writeSampleFile(path("capture.bin"), capture(37, 20, 937.5)));
    const Outcome r = run("'" + path("capture.bin") + "' --out '" + path("out") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    EXPECT_EQ(out[0], "synchronisation index: 37");
    EXPECT_EQ(out[1].rfind("strongest cell: range bin 20, Doppler bin 160, ", 0), 0u) << out[1];

    for (const char* name : {"rdMap.f64", "rawEcho.f64", "compressedEcho.f64"})
        EXPECT_EQ(QFileInfo(QString::fromStdString(path("out/") + name)).size(), 128 * 256 * 8)
            << name;
    // The aligned raw echo holds the chirp: magnitude 1 at range sample 0 of pulse 0.
    std::ifstream raw(path("out/rawEcho.f64"), std::ios::binary);
    double first = 0;
    raw.read(reinterpret_cast<char*>(&first), sizeof first);
    EXPECT_NEAR(first, 1.0, 0.05);

    const QImage png(QString::fromStdString(path("out/rdMap.png")));
    EXPECT_EQ(png.width(), 256);
    EXPECT_EQ(png.height(), 128);
}

TEST_F(ZeltRd, ShortCaptureAndShortReferenceAreZeroExtended)
{
    auto x = capture(37, 20, 937.5);
    x.resize(300000);
    ASSERT_TRUE(writeSampleFile(path("short.bin"), x));
    auto tx = standardLfmPulseTrain();
    tx.resize(256);  // just the chirp
    ASSERT_TRUE(writeSampleFile(path("tx_buff.dat"), tx));
    const Outcome r = run("'" + path("short.bin") + "' --ref '" + path("tx_buff.dat") +
                      "' --out='" + path("out") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out).at(0), "synchronisation index: 37");
}

TEST_F(ZeltRd, BadInputGetsOneErrorLineAndStatusTwo)
{
    ASSERT_TRUE(writeSampleFile(path("capture.bin"), std::vector<cf>(4096, cf(1, 0))));
    { std::ofstream(path("empty.bin")); }
    { std::ofstream(path("crumb.bin")) << "abc"; }  // less than one sample
    const std::string cap = "'" + path("capture.bin") + "'";
    const std::string out = " --out '" + path("out") + "'";
    const std::pair<const char*, std::string> cases[] = {
        {"missing capture", "'" + path("nope.bin") + "'" + out},
        {"empty capture", "'" + path("empty.bin") + "'" + out},
        {"capture without a whole sample", "'" + path("crumb.bin") + "'" + out},
        {"directory as capture", "'" + path("") + "'" + out},
        {"missing reference", cap + " --ref '" + path("nope.dat") + "'" + out},
        {"empty reference", cap + " --ref '" + path("empty.bin") + "'" + out},
        {"no capture", out},
        {"neither --out nor --detections", cap},
        {"unknown detector", cap + out + " --cfar xx"},
        {"probability of 0", cap + out + " --pfa 0"},
        {"probability of one half", cap + out + " --pfa 0.5"},
        {"probability not a number", cap + out + " --pfa often"},
        {"guard with one count", cap + out + " --guard 2"},
        {"negative training", cap + out + " --train -1,4"},
        {"no training cell", cap + out + " --train 0,0"},
        {"training wider than the map", cap + out + " --train 90,4"},
        {"carrier of 0 MHz", cap + out + " --carrier-mhz 0"},
        {"carrier not a number", cap + out + " --carrier-mhz=fast"},
        {"unknown option", cap + out + " --fast"},
        {"option without value", cap + " --out"},
        {"two captures", cap + " " + cap + out},
    };
    for (const auto& [what, args] : cases) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_TRUE(r.out.empty()) << what << ": " << r.out;
        const auto err = lines(r.err);
        ASSERT_EQ(err.size(), 1u) << what << ": " << r.err;
        EXPECT_EQ(err[0].rfind("zelt-rd: ", 0), 0u) << what << ": " << err[0];
    }
}

TEST_F(ZeltRd, UnreadableCaptureGetsStatusTwo)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads files whatever their mode";
    ASSERT_TRUE(writeSampleFile(path("locked.bin"), std::vector<cf>(16)));
    ASSERT_EQ(chmod(path("locked.bin").c_str(), 0), 0);
    const Outcome r = run("'" + path("locked.bin") + "' --out '" + path("out") + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
}

// The detections CSV: the header, one row per target in its cell, ranges in
// metres behind the direct path and velocities at the centre frequency.
TEST_F(ZeltRd, WritesTheDetectionsAsCsv)
{
    ASSERT_TRUE(writeSampleFile(path("capture.bin"), capture(0, 37, 937.5)));
    struct Case {
        std::string options;
        double carrierMhz;
    };
    const Case cases[] = {{"", 2600.0}, {" --carrier-mhz 5200 --cfar go --pfa 1e-5 --guard 1,2 --train 6,3", 5200.0},
                          {" --cfar so --pfa=1e-8", 2600.0},
                          {" --cfar=os --train=4,4", 2600.0}};
    for (const Case& c : cases) {
        const Outcome r = run("'" + path("capture.bin") + "' --detections -" + c.options);
        ASSERT_EQ(r.status, 0) << c.options << ": " << r.err;
        const auto rows = lines(r.out);
        ASSERT_GE(rows.size(), 2u) << c.options << ": " << r.out;
        EXPECT_EQ(rows[0], "range_bin,doppler_row,range_m,velocity_mps,power_db,snr_db,azimuth_deg");
        // The target is the strongest row; at a higher false-alarm
        // probability noise may add a row of its own.
        double range_m = 0, velocity = 0, power = 0, snr = 0;
        int bin = -1, row = -1;
        ASSERT_EQ(std::sscanf(rows[1].c_str(), "%d,%d,%lf,%lf,%lf,%lf", &bin, &row, &range_m, &velocity, &power, &snr),
                  6)
            << rows[1];
        EXPECT_EQ(bin, 37);
        EXPECT_EQ(row, 160);
        EXPECT_NEAR(range_m, 37 * 299792458.0 / (2 * 30.72e6), 2.5);
        EXPECT_NEAR(velocity, 937.5 * 299792458.0 / (2 * c.carrierMhz * 1e6), 0.5);
        EXPECT_GT(snr, 30.0);
    }

    // To a file, beside the matrices; the summary names the count. The
    // capture's noise is drawn afresh each run: at 1e-9 no false alarm
    // joins the target.
    const Outcome r = run("'" + path("capture.bin") + "' --detections '" + path("d.csv") + "' --out '" + path("o") +
                          "' --pfa 1e-9");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(slurp(path("d.csv"))).size(), 2u);
    EXPECT_EQ(lines(r.out).back(), "detections: 1");
    EXPECT_EQ(QFileInfo(QString::fromStdString(path("o/rdMap.f64"))).size(), 128 * 256 * 8);

    const Outcome unwritable = run("'" + path("capture.bin") + "' --detections '" + path("no/such/dir/d.csv") + "'");
    EXPECT_EQ(unwritable.status, 1);
}

// Samples that are not finite numbers are counted and taken as silence; a
// capture of nothing else is refused.
TEST_F(ZeltRd, SamplesThatAreNotFiniteAreCountedAndAllOfThemRefused)
{
    auto x = capture(0, 37, 937.5);
    for (std::size_t i = 500000; i < 500010; ++i)
        x[i] = {NAN, 0.0f};
    x[600000] = {1.0f, INFINITY};
    ASSERT_TRUE(writeSampleFile(path("some.bin"), x));
    Outcome r = run("'" + path("some.bin") + "' --detections -");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("11 of 1048576 samples are not finite"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
    EXPECT_EQ(lines(r.out).size(), 2u) << r.out;

    ASSERT_TRUE(writeSampleFile(path("none.bin"), std::vector<cf>(4096, cf(NAN, NAN))));
    r = run("'" + path("none.bin") + "' --out '" + path("out") + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
}

// Many recordings at once: folders searched recursively in name order, one
// CSV with the file in the first column, the same whatever the number of
// jobs, a resumed run that adds only what is missing, the centre frequency
// of a capture's metadata.
TEST_F(ZeltRd, ManyRecordingsMakeOneCsvWhateverTheJobsAndResume)
{
    ASSERT_EQ(::mkdir(path("month").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(path("month/day2").c_str(), 0755), 0);
    const std::string a = path("month/a_idx0.bin"), b = path("month/day2/b_idx0.bin"),
                      quiet = path("month/day2/c_idx0.bin");
    ASSERT_TRUE(writeSampleFile(a, capture(0, 20, 937.5)));
    ASSERT_TRUE(writeSampleFile(b, capture(0, 50, -1875.0)));
    auto noise = standardLfmPulseTrain();
    addGaussianNoise(noise, 0.01f);
    ASSERT_TRUE(writeSampleFile(quiet, noise));
    { std::ofstream(path("month/notes.txt")) << "not a capture"; }
    sigmf::Recording meta;
    meta.dataset = "b_idx0.bin";
    meta.frequency_hz = 5200e6;
    std::string error;
    ASSERT_TRUE(sigmf::writeMeta(sigmf::metaPathFor(b), meta, error)) << error;

    // The captures' noise is drawn afresh each run: at 1e-9 a false alarm
    // in one of the three maps is out of the question, so the rows are known.
    const std::string pfa = " --pfa 1e-9";
    const Outcome one = run("'" + path("month") + "' --jobs 1 --detections '" + path("one.csv") + "'" + pfa);
    ASSERT_EQ(one.status, 0) << one.err;
    const Outcome two = run("'" + path("month") + "' --jobs 2 --detections '" + path("two.csv") + "'" + pfa);
    ASSERT_EQ(two.status, 0) << two.err;
    const auto rows = lines(slurp(path("one.csv")));
    EXPECT_EQ(slurp(path("two.csv")), slurp(path("one.csv")));
    ASSERT_EQ(rows.size(), 4u) << slurp(path("one.csv"));
    EXPECT_EQ(rows[0], "file,range_bin,doppler_row,range_m,velocity_mps,power_db,snr_db,azimuth_deg");
    EXPECT_EQ(rows[1].rfind(a + ",20,160,", 0), 0u) << rows[1];
    // b's metadata says 5200 MHz: half the velocity 2600 MHz would give.
    EXPECT_EQ(rows[2].rfind(b + ",50,64,", 0), 0u) << rows[2];
    double velocity = 0;
    ASSERT_EQ(std::sscanf(rows[2].c_str() + b.size(), ",50,64,%*f,%lf", &velocity), 1) << rows[2];
    EXPECT_NEAR(velocity, -1875.0 * 299792458.0 / (2 * 5200e6), 0.3);
    EXPECT_EQ(rows[3], quiet + ",,,,,,") << "a file without detections is listed by name";

    // A run stopped after the first file, resumed: the same CSV in the end.
    {
        std::ofstream partial(path("resumed.csv"));
        partial << rows[0] << "\n" << rows[1] << "\n";
    }
    const Outcome resumed = run("'" + path("month") + "' --resume --detections '" + path("resumed.csv") + "'" + pfa);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(slurp(path("resumed.csv")), slurp(path("one.csv")));
    // Nothing left to do: nothing added.
    ASSERT_EQ(run("'" + path("month") + "' --resume --detections '" + path("resumed.csv") + "'" + pfa).status, 0);
    EXPECT_EQ(slurp(path("resumed.csv")), slurp(path("one.csv")));

    // A bad capture among good ones: the others are done, the status says so.
    { std::ofstream(path("month/day2/broken.bin")) << "ab"; }
    const Outcome bad = run("'" + path("month") + "' --detections '" + path("bad.csv") + "'" + pfa);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("broken.bin"), std::string::npos) << bad.err;
    EXPECT_EQ(lines(slurp(path("bad.csv"))).size(), 4u);

    const std::pair<const char*, std::string> refused[] = {
        {"no jobs", "'" + path("month") + "' --jobs 0 --detections -"},
        {"resume onto standard output", "'" + path("month") + "' --resume --detections -"},
        {"resume onto another CSV", "'" + path("month") + "' --resume --detections '" + path("month/notes.txt") + "'"},
        {"folder with --out", "'" + path("month") + "' --out '" + path("o") + "'"},
        {"missing folder", "'" + path("nowhere") + "' --jobs 2 --detections -"},
    };
    for (const auto& [what, args] : refused) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << what << ": " << r.err;
        EXPECT_EQ(lines(r.err).size(), 1u) << what << ": " << r.err;
    }
}

// A recorded batch as a sequence: a target closing in by one range bin per
// 200 ms frame is one confirmed track that follows it, at the velocity its
// Doppler gives; the folder's files are taken by their index, not their name.
TEST_F(ZeltRd, SequenceOfABatchWritesTheTracks)
{
    ASSERT_EQ(::mkdir(path("batch").c_str(), 0755), 0);
    const double c = 299792458.0, metresPerBin = c / (2 * 30.72e6);
    const double velocity = metresPerBin / 0.2;                    // 24.4 m/s, approaching
    const double dopplerHz = velocity * 2 * 2600e6 / c;            // 423 Hz
    const int frames = 11;  // idx10 sorts before idx2 by name
    for (int k = 0; k < frames; ++k)
        ASSERT_TRUE(writeSampleFile(path("batch/data_20250220_164345_007_idx" + std::to_string(k) + ".bin"),
                                    capture(0, 40 - k, dopplerHz)));

    const Outcome r = run("'" + path("batch") + "' --sequence --tracks -");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = lines(r.out);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], "frame,track_id,status,range_m,range_rate_mps,velocity_mps,azimuth_deg,snr_db,age,hits,misses");
    std::set<unsigned> ids;
    int lastFrame = -1;
    double lastRange = 0, lastVelocity = 0, lastRate = 0;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        unsigned frame = 0, id = 0;
        char status[16] = {};
        double range = 0, rate = 0, v = 0;
        ASSERT_EQ(std::sscanf(rows[k].c_str(), "%u,%u,%15[a-z],%lf,%lf,%lf", &frame, &id, status, &range, &rate, &v), 6)
            << rows[k];
        // A false alarm may start a tentative track of its own; only the
        // target is ever confirmed.
        if (std::string(status) != "tentative")
            ids.insert(id);
        if (std::string(status) == "confirmed") {
            lastFrame = static_cast<int>(frame);
            lastRange = range;
            lastRate = rate;
            lastVelocity = v;
        }
        // Frame k holds the file of index k: the range falls frame by frame.
        if (std::string(status) != "tentative") {
            EXPECT_NEAR(range, (40 - static_cast<int>(frame)) * metresPerBin, 5.0) << rows[k];
        }
    }
    EXPECT_EQ(ids.size(), 1u) << r.out;
    EXPECT_EQ(lastFrame, frames - 1);
    EXPECT_NEAR(lastRange, (40 - (frames - 1)) * metresPerBin, 3.0);
    EXPECT_NEAR(lastVelocity, velocity, 1.0);
    EXPECT_NEAR(lastRate, -velocity, 1.0);

    const std::pair<const char*, std::string> refused[] = {
        {"sequence without tracks", "'" + path("batch") + "' --sequence"},
        {"sequence with detections", "'" + path("batch") + "' --tracks - --detections -"},
        {"sequence with jobs", "'" + path("batch") + "' --tracks - --jobs 2"},
    };
    for (const auto& [what, args] : refused) {
        const Outcome bad = run(args);
        EXPECT_EQ(bad.status, 2) << what;
        EXPECT_EQ(lines(bad.err).size(), 1u) << what << ": " << bad.err;
    }
}

}  // namespace

namespace {

// Channel c of one block from the array: the direct path `delay` samples
// late (the same on every channel), a target 37 samples further out at
// 937.5 Hz and azimuth `azimuthDeg` (turned by pi c sin(az) at half-wavelength
// spacing), both through the channel's complex gain.
std::vector<cf> arrayCapture(int c, double azimuthDeg, std::complex<float> gain, int delay = 5)
{
    const auto train = standardLfmPulseTrain();
    std::vector<cf> x(train.size());
    const double perPulse = 2 * M_PI * 937.5 * 4096 / 30.72e6;
    const cf turn = std::polar(1.0f, float(M_PI * c * std::sin(azimuthDeg * M_PI / 180.0)));
    for (std::size_t i = delay; i < x.size(); ++i) {
        const std::size_t src = i - delay;
        cf v = train[src];
        if (src >= 37)
            v += 0.25f * turn * train[src - 37] * std::polar(1.0f, float(perPulse * double((src - 37) / 4096)));
        x[i] = gain * v;
    }
    addGaussianNoise(x, 0.01f);
    return x;
}

// Irregular errors on a ramp of 15 degrees a channel, which turns the beam.
const double kPhaseErrorsDeg[8] = {0, 40, 20, 85, 65, 45, 105, 125};
const double kGainErrorsDb[8] = {0, 1.5, -2, 0.5, 2.5, -1, -3, 1};

}  // namespace

// Eight captures of one block: --calibrate measures the channels' errors
// from the direct path and writes the calibration; with it the target is at
// its azimuth, without it where the errors turn it. Captures whose metadata
// name channels 0 to 7 in order are taken as one block without --array.
TEST_F(ZeltRd, EightChannelsGiveAnglesAndTheirCalibration)
{
    std::string files, named;
    for (int c = 0; c < 8; ++c) {
        const std::complex<float> gain =
            std::polar(float(std::pow(10.0, kGainErrorsDb[c] / 20)), float(kPhaseErrorsDeg[c] * M_PI / 180));
        const std::string name = path("ch" + std::to_string(c) + ".bin");
        ASSERT_TRUE(writeSampleFile(name, arrayCapture(c, 30.0, gain)));
        files += " '" + name + "'";
        sigmf::Recording meta;
        meta.rx_channel = c;
        std::string error;
        const std::string copy = path("rec_" + std::to_string(c) + ".bin");
        ASSERT_TRUE(writeSampleFile(copy, arrayCapture(c, 30.0, gain)));
        ASSERT_TRUE(sigmf::writeMeta(sigmf::metaPathFor(copy), meta, error)) << error;
        named += " '" + copy + "'";
    }

    const Outcome cal = run("--calibrate" + files + " --write-calibration '" + path("cal.json") + "'");
    ASSERT_EQ(cal.status, 0) << cal.err;
    const auto calLines = lines(cal.out);
    ASSERT_EQ(calLines.size(), 9u) << cal.out;
    for (int c = 1; c < 8; ++c) {
        double gainDb = 0, phaseDeg = 0;
        int channel = -1;
        ASSERT_EQ(std::sscanf(calLines[c + 1].c_str(), "channel %d: %lf dB %lf deg", &channel, &gainDb, &phaseDeg), 3)
            << calLines[c + 1];
        EXPECT_NEAR(gainDb, kGainErrorsDb[c], 0.2) << c;
        EXPECT_NEAR(phaseDeg, kPhaseErrorsDeg[c], 1.0) << c;
    }

    auto azimuthOf = [](const std::string& csv) -> double {
        const auto rows = lines(csv);
        if (rows.size() < 2)
            return NAN;
        int bin = -1, row = -1;
        double r = 0, v = 0, p = 0, s = 0, az = NAN;
        if (std::sscanf(rows[1].c_str(), "%d,%d,%lf,%lf,%lf,%lf,%lf", &bin, &row, &r, &v, &p, &s, &az) != 7 ||
            bin != 37 || row != 160)
            return NAN;
        return az;
    };
    const Outcome calibrated = run(files.substr(1) + " --detections - --calibration '" + path("cal.json") + "'");
    ASSERT_EQ(calibrated.status, 0) << calibrated.err;
    EXPECT_NEAR(azimuthOf(calibrated.out), 30.0, 1.0) << calibrated.out;
    const Outcome bare = run(files.substr(1) + " --array --detections -");
    ASSERT_EQ(bare.status, 0) << bare.err;
    EXPECT_GT(std::abs(azimuthOf(bare.out) - 30.0), 2.0) << bare.out;
    const Outcome music =
        run(named.substr(1) + " --doa music --detections - --calibration '" + path("cal.json") + "'");
    ASSERT_EQ(music.status, 0) << music.err;
    EXPECT_NEAR(azimuthOf(music.out), 30.0, 1.0) << music.out;
    const Outcome byMetadata = run(named.substr(1) + " --detections -");
    ASSERT_EQ(byMetadata.status, 0) << byMetadata.err;
    EXPECT_FALSE(std::isnan(azimuthOf(byMetadata.out))) << byMetadata.out;

    // What cannot work is refused with one line and status 2.
    std::ofstream(path("cut.json")) << "{\"centre_frequency_hz\": 2600000000, \"chan";
    std::ofstream(path("other.json")) << slurp(path("cal.json"));
    const std::string reversed = [&] {
        std::string r;
        for (int c = 7; c >= 0; --c)
            r += " '" + path("rec_" + std::to_string(c) + ".bin") + "'";
        return r;
    }();
    const std::string refused[] = {
        files.substr(1) + " --detections - --calibration '" + path("missing.json") + "'",
        files.substr(1) + " --detections - --calibration '" + path("cut.json") + "'",
        files.substr(1) + " --detections - --carrier-mhz 5200 --calibration '" + path("other.json") + "'",
        "--array '" + path("ch0.bin") + "' --detections -",
        "--array" + reversed + " --detections -",
        "--calibrate" + files + " --detections -",
        files.substr(1) + " --array --doa capon --detections -",
    };
    for (const std::string& args : refused) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << args << "\n" << r.out;
        EXPECT_EQ(lines(r.err).size(), 1u) << args << "\n" << r.err;
    }
}
