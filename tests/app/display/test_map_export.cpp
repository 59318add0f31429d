// The newest frame as files: the map with its axes, detections and tracks in
// zelt-rd's formats, and the plan view's geometry.
#include "detection_csv.h"
#include "map_export.h"
#include "radar_units.h"
#include "situation_picture.h"
#include "track_csv.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A map whose every cell tells where it is: 1000 bin + row / 1000 dB, so a
// row written for the wrong cell cannot carry the right power.
RadarFrame mappedFrame(double carrierHz)
{
    RadarFrame frame;
    frame.carrierHz = carrierHz;
    // The map is radar::kRangeBins by radar::kDopplerRows cells, placed through
    // RangeDopplerViews::index. Cell (37, 160) holds -1000 + 37 + 0.160 = -962.84 dB.
    frame.views.rdMapDb.resize(radar::kRangeBins * radar::kDopplerRows);
    for (int bin = 0; bin < radar::kRangeBins; ++bin)
        for (int row = 0; row < radar::kDopplerRows; ++row)
            frame.views.rdMapDb[RangeDopplerViews::index(bin, row)] = -1000.0 + bin + row / 1000.0;
    return frame;
}

// A trailing newline yields no empty last element, so a header plus N rows counts as N + 1.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Splits at every comma without handling quotes; a trailing comma adds no empty field.
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, ',');)
        out.push_back(f);
    return out;
}

// Returns the whole file as text; a file that cannot be opened reads as empty.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A German desktop's numbers: ',' as the decimal point, '.' between thousands.
struct CommaDecimals : std::numpunct<char> {
    // With grouping "\3", a stream using this facet would write 1234.5 as 1.234,5, which fields()
    // and std::stod would misread.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(RdMapCsv, OneRowPerCellWithItsRangeVelocityAndPower)
{
    struct Case {
        double carrierHz;       // of the frame; 0 names none
        double velocityCarrier;  // what the velocities are computed at
    };
    // The last case has no carrier and expects velocities at radar::kDefaultCarrierHz.
    for (const Case c : {Case{2600e6, 2600e6}, Case{3100e6, 3100e6}, Case{0.0, radar::kDefaultCarrierHz}}) {
        SCOPED_TRACE(c.carrierHz);
        std::ostringstream out;
        // The writer must not take the stream's locale.
        out.imbue(std::locale(std::locale::classic(), new CommaDecimals));
        map_export::writeRdMapCsv(out, mappedFrame(c.carrierHz));
        const std::vector<std::string> rows = lines(out.str());
        ASSERT_EQ(rows.size(), 1u + 128u * 256u);
        EXPECT_EQ(rows[0], "range_bin,doppler_row,range_m,velocity_mps,power_db");
        // Corner cells plus two inner ones. At 2600 MHz, (37, 160) reads 37 × 4.8794 ≈ 180.54 m,
        // about 54.05 m/s and -962.84 dB.
        for (const auto& [bin, row] : std::vector<std::pair<int, int>>{{0, 0}, {0, 128}, {37, 160}, {127, 255}}) {
            const std::vector<std::string> f = fields(rows[1 + static_cast<std::size_t>(bin * 256 + row)]);
            ASSERT_EQ(f.size(), 5u) << rows[1 + static_cast<std::size_t>(bin * 256 + row)];
            EXPECT_EQ(std::stoi(f[0]), bin);
            EXPECT_EQ(std::stoi(f[1]), row);
            EXPECT_NEAR(std::stod(f[2]), bin * 299792458.0 / (2 * 30.72e6), 1e-3);
            EXPECT_NEAR(std::stod(f[3]), (row - 128) * 7500.0 / 256 * 299792458.0 / (2 * c.velocityCarrier), 1e-3);
            EXPECT_NEAR(std::stod(f[4]), -1000.0 + bin + row / 1000.0, 1e-4);
        }
    }
}

TEST(RdMapCsv, AFrameWithoutAMapIsTheHeaderAlone)
{
    std::ostringstream out;
    map_export::writeRdMapCsv(out, RadarFrame{});
    // An empty rdMapDb writes kRdMapCsvHeader and one newline, with no rows.
    EXPECT_EQ(out.str(), std::string(map_export::kRdMapCsvHeader) + "\n");
}

TEST(FrameData, WritesTheMapDetectionsAndTracksOfTheFrame)
{
    RadarFrame frame = mappedFrame(2600e6);
    frame.serial = 42;
    Detection d;
    d.rangeBin = 37;
    d.dopplerRow = 160;
    d.range_m = 180.5;
    d.velocity_mps = 54.0;
    d.power_db = -20.25;
    d.snr_db = 31.5;
    d.hasAzimuth = true;
    d.azimuth_deg = 20.0;
    // The default-constructed Detection goes along to show that the file matches writeDetectionCsv
    // over the whole list as given.
    frame.detections = {d, Detection{}};
    Track t;
    t.id = 7;
    t.status = TrackStatus::Confirmed;
    t.range_m = 181.0;
    frame.tracks = {t};

    QTemporaryDir scratch;
    // Two levels that do not exist yet, so writeFrameData has to create the folder path.
    const std::string dir = scratch.filePath(QStringLiteral("new/folder")).toStdString();
    const map_export::Written written = map_export::writeFrameData(frame, dir);
    ASSERT_TRUE(written.ok()) << written.error;
    ASSERT_EQ(written.files.size(), 3u);
    EXPECT_EQ(written.files[0], dir + "/rd_map.csv");
    EXPECT_EQ(written.files[1], dir + "/detections.csv");
    EXPECT_EQ(written.files[2], dir + "/tracks.csv");

    // The expected contents are rebuilt with the same writers, so this pins the file names and
    // order, not literal text.
    std::ostringstream map, detections, tracks;
    map_export::writeRdMapCsv(map, frame);
    writeDetectionCsv(detections, frame.detections);
    writeTrackCsvHeader(tracks);
    writeTrackCsv(tracks, 42, frame.tracks);
    EXPECT_EQ(readFile(written.files[0]), map.str());
    EXPECT_EQ(readFile(written.files[1]), detections.str());
    EXPECT_EQ(readFile(written.files[2]), tracks.str());
    EXPECT_EQ(lines(tracks.str()).size(), 2u);
    // rfind(prefix, 0) == 0 is a prefix test: serial 42 first, then the id and status.
    EXPECT_EQ(lines(tracks.str())[1].rfind("42,7,confirmed,", 0), 0u) << tracks.str();
}

TEST(FrameData, AFolderThatCannotBeMadeIsReported)
{
    QTemporaryDir scratch;
    const std::string blocker = scratch.filePath(QStringLiteral("file")).toStdString();
    // A plain file stands where the parent folder would be, so creating blocker/sub fails.
    std::ofstream(blocker) << "x";
    const map_export::Written written = map_export::writeFrameData(mappedFrame(2600e6), blocker + "/sub");
    EXPECT_FALSE(written.ok());
    EXPECT_TRUE(written.files.empty());
    // The error has to name the blocking path, and nothing may be listed as written.
    EXPECT_NE(written.error.find(blocker), std::string::npos) << written.error;
}

TEST(SituationPicture, PlacesRangeAndAzimuthOnTheGround)
{
    struct Case {
        double range, azimuth, x, y;
    };
    // Azimuth turns from +y toward +x: x = r sin az and y = r cos az. For example, 200 m at 30°
    // gives (100, 173.205).
    for (const Case c : {Case{100, 0, 0, 100}, Case{100, 90, 100, 0}, Case{100, -90, -100, 0},
                         Case{200, 30, 100, 173.2051}, Case{200, -60, -173.2051, 100}}) {
        const situation::PlanPoint p = situation::planPoint(c.range, c.azimuth);
        EXPECT_NEAR(p.x, c.x, 1e-3) << c.range << " m at " << c.azimuth << " deg";
        EXPECT_NEAR(p.y, c.y, 1e-3) << c.range << " m at " << c.azimuth << " deg";
    }
}

TEST(SituationPicture, ShowsWhatHasAnAngleAndConfirmedTracksWithTheirRecentTrail)
{
    RadarFrame frame;
    Detection placed;
    placed.range_m = 100;
    placed.hasAzimuth = true;
    placed.azimuth_deg = 90;
    frame.detections = {Detection{}, placed};  // the first has no angle

    auto track = [](std::uint64_t id, TrackStatus status, bool hasAzimuth, int historyLength) {
        Track t;
        t.id = id;
        t.status = status;
        t.range_m = 300;
        t.hasAzimuth = hasAzimuth;
        t.azimuth_deg = 0;
        for (int k = 0; k < historyLength; ++k) {
            TrackPoint p;
            p.range_m = 400 - k;
            // Ranges run 400, 399, 398 and so on, so a trail point's y tells which history entry
            // it came from; entry 1 has no angle.
            p.hasAzimuth = k != 1;  // one frame without an angle
            t.history.push_back(p);
        }
        return t;
    };
    // The Tentative track (1) and the angle-less Confirmed track (4) are expected to be left out;
    // Confirmed 2 and Coasting 3 remain, in input order.
    frame.tracks = {track(1, TrackStatus::Tentative, true, 3), track(2, TrackStatus::Confirmed, true, 30),
                    track(3, TrackStatus::Coasting, true, 3), track(4, TrackStatus::Confirmed, false, 3)};

    // The 5 caps each trail at the latest five positions.
    const situation::Picture p = situation::picture(frame, 5);
    ASSERT_EQ(p.detections.size(), 1u);
    EXPECT_NEAR(p.detections[0].x, 100, 1e-9);
    ASSERT_EQ(p.tracks.size(), 2u);
    EXPECT_EQ(p.tracks[0].id, 2u);
    EXPECT_FALSE(p.tracks[0].coasting);
    // Azimuth 0 at 300 m lies on the +y axis, so y equals the range.
    EXPECT_NEAR(p.tracks[0].position.y, 300, 1e-9);
    // The last five of thirty positions, oldest first.
    ASSERT_EQ(p.tracks[0].trail.size(), 5u);
    // Thirty entries k = 0..29; the last five, k = 25..29, have ranges 375 down to 371.
    EXPECT_NEAR(p.tracks[0].trail.front().y, 375, 1e-9);
    EXPECT_NEAR(p.tracks[0].trail.back().y, 371, 1e-9);
    EXPECT_EQ(p.tracks[1].id, 3u);
    EXPECT_TRUE(p.tracks[1].coasting);
    // Track 3 has three entries; entry 1 has no angle, which leaves two.
    EXPECT_EQ(p.tracks[1].trail.size(), 2u) << "the frame without an angle is skipped";

    // Six rings, the first at 100 m and the last at 600 m.
    const std::vector<double> rings = situation::ringRadii();
    ASSERT_EQ(rings.size(), 6u);
    EXPECT_EQ(rings.front(), 100.0);
    EXPECT_EQ(rings.back(), 600.0);
}

}  // namespace
