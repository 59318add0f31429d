// The calibration file: what is saved comes back, and every file that is
// not a usable calibration (missing, cut short, not JSON, of another shape
// or another centre frequency) is reported in one line naming it and
// leaves the caller with nothing applied.

#include "calibration_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace calibration_file;
// A whole number of seconds, so it survives the JSON round trip exactly; the later tests write the
// same number as plain seconds.
const auto kMade = std::chrono::system_clock::time_point(std::chrono::seconds(1767225600));  // 2026-01-01

// Channel 0 keeps its default values as the reference. The many-digit factors, e.g. channel 1 gain
// -2.1876543211 and phase 21.42857143, would show up a save that rounds the values.
ChannelCalibration sample(double centreHz = 2.6e9)
{
    ChannelCalibration c;
    c.centreFrequencyHz = centreHz;
    c.made = kMade;
    for (int ch = 1; ch < NUM_CHANNELS; ++ch) {
        c.gainDb[ch] = -3.0 + 0.8123456789 * ch;
        c.phaseDeg[ch] = 30.0 - 8.57142857 * ch;
    }
    return c;
}

void write(const std::string& path, const std::string& text)
{
    QFile f(QString::fromStdString(path));
    // An assertion failure here leaves only this helper, not the test that called it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.data(), static_cast<qint64>(text.size()));
}

bool isIdentity(const ChannelCalibration& c)
{
    // Compares exactly to 0.0, which is what every rejected load must leave in the calibration.
    for (int ch = 0; ch < NUM_CHANNELS; ++ch)
        if (c.gainDb[ch] != 0.0 || c.phaseDeg[ch] != 0.0)
            return false;
    return true;
}

TEST(CalibrationFile, WhatIsSavedComesBack)
{
    QTemporaryDir dir;
    // The subfolders do not exist yet, so save must create them.
    const std::string path = dir.filePath("sub/folder/receive_calibration.json").toStdString();
    const ChannelCalibration saved = sample();
    // An empty string from save means success; anything else is the error text.
    ASSERT_EQ(save(path, saved), "");
    const Loaded loaded = load(path, 2.6e9);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(loaded.error, "");
    for (int ch = 0; ch < NUM_CHANNELS; ++ch) {
        EXPECT_DOUBLE_EQ(loaded.calibration.gainDb[ch], saved.gainDb[ch]);
        EXPECT_DOUBLE_EQ(loaded.calibration.phaseDeg[ch], saved.phaseDeg[ch]);
    }
    EXPECT_EQ(loaded.calibration.centreFrequencyHz, 2.6e9);
    EXPECT_EQ(loaded.calibration.made, kMade);
    // The file holds exactly the fields its readers expect.
    const std::string text = toJson(saved);
    for (const char* field : {"\"gain_db\"", "\"phase_deg\"", "\"centre_frequency_hz\"", "\"made\": \"2026-01-01T00:00:00Z\""})
        EXPECT_NE(text.find(field), std::string::npos) << field;
    // Saving again replaces it.
    ASSERT_EQ(save(path, sample(2.4e9)), "");
    // Loading with 2.4e9 would fail if the old 2.6 GHz file were still there.
    EXPECT_EQ(load(path, 2.4e9).calibration.centreFrequencyHz, 2.4e9);
}

TEST(CalibrationFile, FilesThatAreNotAUsableCalibrationAreReportedAndIgnored)
{
    QTemporaryDir dir;
    const std::string good = toJson(sample());
    // Replaces only the first match; a pattern missing from the JSON makes find return npos, and
    // replace then throws std::out_of_range.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    struct Case {
        const char* what;
        std::string text;
        double expectedHz;
    };
    // "2 MHz away" is rejected while the next test accepts 0.9 MHz, so the frequency tolerance
    // lies between the two. "gain as text" and "gain beyond 40 dB" rely on toJson writing the
    // first gain as exactly "gain_db": 0.
    const Case cases[] = {
        {"empty", "", 2.6e9},
        {"cut after ten bytes", good.substr(0, 10), 2.6e9},
        {"cut in half", good.substr(0, good.size() / 2), 2.6e9},
        {"cut before the last brace", good.substr(0, good.rfind('}')), 2.6e9},
        {"not JSON", "gain_db = 3\nphase_deg = 10\n", 2.6e9},
        {"binary", std::string("\x00\xff\x13\x37", 4), 2.6e9},
        {"a JSON array", "[1, 2, 3]", 2.6e9},
        {"another frequency", good, 2.4e9},
        {"2 MHz away", good, 2.6e9 + 2e6},
        {"no frequency", replaced("\"centre_frequency_hz\"", "\"frequency\""), 2.6e9},
        {"no time", replaced("\"made\"", "\"when\""), 2.6e9},
        {"a time that is not one", replaced("2026-01-01T00:00:00Z", "yesterday"), 2.6e9},
        // Times the clock cannot hold, before 1678 or after 2261.
        {"a time centuries ago", replaced("2026-01-01T00:00:00Z", "1411-01-31T14:05:09Z"), 2.6e9},
        {"a time centuries ahead", replaced("2026-01-01T00:00:00Z", "9999-12-31T23:59:59Z"), 2.6e9},
        {"seconds beyond the clock", replaced("\"2026-01-01T00:00:00Z\"", "1e300"), 2.6e9},
        {"seconds before the clock", replaced("\"2026-01-01T00:00:00Z\"", "-9.3e9"), 2.6e9},
        {"channel entries not objects", "{\"centre_frequency_hz\": 2600000000, \"made\": 0, \"channels\": [0,0,0,0,0,0,0,0]}", 2.6e9},
        {"phase missing", replaced("\"phase_deg\"", "\"phase\""), 2.6e9},
        {"gain as text", replaced("\"gain_db\": 0", "\"gain_db\": \"0\""), 2.6e9},
        {"gain beyond 40 dB", replaced("\"gain_db\": 0", "\"gain_db\": 55"), 2.6e9},
    };
    for (const Case& c : cases) {
        // Every case reuses one path; write truncates it, so no content carries over from the
        // previous case.
        const std::string path = dir.filePath("calibration.json").toStdString();
        write(path, c.text);
        const Loaded loaded = load(path, c.expectedHz);
        EXPECT_FALSE(loaded.ok) << c.what;
        // The message must name the file and stay on one line.
        EXPECT_NE(loaded.error.find(path), std::string::npos) << c.what << ": " << loaded.error;
        EXPECT_EQ(loaded.error.find('\n'), std::string::npos) << c.what;
        EXPECT_TRUE(isIdentity(loaded.calibration)) << c.what;
    }
    // The missing file is checked apart from the table, since write would create it.
    const Loaded missing = load(dir.filePath("nothing.json").toStdString(), 2.6e9);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("nothing.json"), std::string::npos);
    EXPECT_TRUE(isIdentity(missing.calibration));
}

TEST(CalibrationFile, TheChannelListMustHoldEightChannels)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("c.json").toStdString();
    // Zero entries and one too few or one too many are all rejected.
    for (int count : {0, 7, 9}) {
        std::string text = "{\"centre_frequency_hz\": 2600000000, \"made\": 1767225600, \"channels\": [";
        for (int i = 0; i < count; ++i)
            text += std::string(i ? "," : "") + "{\"gain_db\": 0, \"phase_deg\": 0}";
        text += "]}";
        write(path, text);
        EXPECT_FALSE(load(path, 2.6e9).ok) << count;
    }
}

TEST(CalibrationFile, NearbyFrequenciesAndTimesInSecondsAreAccepted)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("c.json").toStdString();
    std::string text = "{\"centre_frequency_hz\": 2600000000, \"made\": 1767225600, \"channels\": [";
    for (int i = 0; i < NUM_CHANNELS; ++i)
        text += std::string(i ? "," : "") + "{\"gain_db\": " + std::to_string(i ? 0.5 * i : 0.0) +
                ", \"phase_deg\": " + std::to_string(i ? -3.0 * i : 0.0) + "}";
    text += "]}";
    write(path, text);
    // 0.9 MHz either side is within tolerance, and an expected frequency of 0 is also accepted
    // against a file at 2.6 GHz.
    for (double expected : {2.6e9, 2.6e9 + 0.9e6, 2.6e9 - 0.9e6, 0.0}) {
        const Loaded loaded = load(path, expected);
        ASSERT_TRUE(loaded.ok) << expected << " " << loaded.error;
        // The time written as a plain number of seconds reads back equal to kMade.
        EXPECT_EQ(loaded.calibration.made, kMade);
        EXPECT_DOUBLE_EQ(loaded.calibration.gainDb[4], 2.0);
        EXPECT_DOUBLE_EQ(loaded.calibration.phaseDeg[7], -21.0);
    }
}

TEST(CalibrationFile, SavingWhatCannotBeSavedSaysWhy)
{
    QTemporaryDir dir;
    // A folder that cannot exist: a file stands in its way.
    const std::string blocker = dir.filePath("file").toStdString();
    write(blocker, "x");
    // The folder cannot be created because a regular file already holds its name.
    EXPECT_NE(save(blocker + "/c.json", sample()), "");
    ChannelCalibration bad = sample();
    bad.gainDb[2] = std::nan("");
    const std::string path = dir.filePath("bad.json").toStdString();
    EXPECT_NE(save(path, bad), "");
    // A calibration containing NaN is refused before anything is written, so no file appears at
    // the path.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

TEST(CalibrationFile, DefaultFilesLiveInTheUsersConfigurationFolder)
{
    QTemporaryDir dir;
    // Overwrites XDG_CONFIG_HOME for the whole process, so later tests in the same run also see
    // the temporary folder.
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", dir.path().toUtf8().constData(), 1), 0);
    QCoreApplication::setApplicationName(QStringLiteral("varnex"));
    // The default path is the configuration folder, then the application name, then the side's
    // file name.
    const std::string rx = defaultPath(Side::Receive), tx = defaultPath(Side::Transmit);
    EXPECT_EQ(rx, dir.filePath("varnex/receive_calibration.json").toStdString());
    EXPECT_EQ(tx, dir.filePath("varnex/transmit_calibration.json").toStdString());
    ASSERT_EQ(save(rx, sample()), "");
    EXPECT_TRUE(load(rx, 2.6e9).ok);
}

}  // namespace
