// varnex --playback FOLDER --export DIR --quit-after MS, as a script runs it:
// the four files of the newest frame, and a map equal to zelt-rd's of the
// same capture.
#include "echo_scene.h"
#include "run_program.h"
#include "sample_file.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<double> readF64(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<double> values;
    unsigned char bytes[8];
    while (in.read(reinterpret_cast<char*>(bytes), 8)) {
        std::uint64_t bits = 0;
        for (int k = 7; k >= 0; --k)
            bits = (bits << 8) | bytes[k];  // little-endian whatever the host
        double v;
        std::memcpy(&v, &bits, 8);
        values.push_back(v);
    }
    return values;
}

TEST(VarnexExport, PlaybackThenExportWritesTheFourFilesAndZeltRdsMap)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const std::filesystem::path root = scratch.path().toStdString();
    // A batch folder as the recorder lays it out, with one capture.
    const std::filesystem::path batch = root / "data" / "20250220_164345";
    std::filesystem::create_directories(batch);
    const std::string capture = (batch / "data_20250220_164345_000_idx0.bin").string();
    std::vector<std::complex<float>> echo = echo_scene::echoBlock(37, 937.5);
    echo_scene::addSeededNoise(echo, 0.01f);
    ASSERT_TRUE(writeSampleFile(capture, echo));

    const std::string exportDir = (root / "export").string();
    const std::map<std::string, std::optional<std::string>> env = {
        {"QT_QPA_PLATFORM", "offscreen"}, {"LSAN_OPTIONS", "suppressions=" QT_PLATFORM_SUPPRESSIONS}};
    // The program writes its transmit buffer and ../data beside where it runs.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(root);
    const zt::ProgramResult r = zt::run_program(
        VARNEX_PATH, {"--playback", batch.string(), "--export", exportDir, "--quit-after", "8000"}, env, 120000);
    std::filesystem::current_path(previous);
    ASSERT_EQ(r.exit_code, 0) << r.err;

    const zt::ProgramResult rd =
        zt::run_program(ZELT_RD_PATH, {capture, "--out", (root / "rd").string()}, {}, 120000);
    ASSERT_EQ(rd.exit_code, 0) << rd.err;
    const std::vector<double> offline = readF64((root / "rd" / "rdMap.f64").string());
    ASSERT_EQ(offline.size(), 128u * 256u);

    for (const char* name : {"rd_map.csv", "detections.csv", "tracks.csv", "rd_map.png"})
        EXPECT_GT(std::filesystem::exists(std::filesystem::path(exportDir) / name)
                      ? std::filesystem::file_size(std::filesystem::path(exportDir) / name)
                      : 0u,
                  0u)
            << name << "\n" << r.out << r.err;

    std::ifstream map(std::filesystem::path(exportDir) / "rd_map.csv");
    std::string line;
    ASSERT_TRUE(std::getline(map, line));
    EXPECT_EQ(line, "range_bin,doppler_row,range_m,velocity_mps,power_db");
    // Cells far below the strongest sit at the single-precision rounding of
    // the transforms, whose algorithm FFTW picks anew in each process: two
    // runs of zelt-rd itself differ there by a few hundredths of a dB. The
    // map must agree to a hundredth of a dB over the 80 dB below its
    // strongest cell, and everywhere to a tenth.
    constexpr double kSpanDb = 80.0;
    const double strongest = *std::max_element(offline.begin(), offline.end());
    std::size_t rows = 0;
    double worst = 0.0, worstDeep = 0.0;
    std::string worstLine;
    while (std::getline(map, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');)
            f.push_back(field);
        ASSERT_EQ(f.size(), 5u) << line;
        const int bin = std::stoi(f[0]), row = std::stoi(f[1]);
        ASSERT_TRUE(bin >= 0 && bin < 128 && row >= 0 && row < 256) << line;
        const double power = std::stod(f[4]);  // reads "-inf" too
        ++rows;
        const double expected = offline[static_cast<std::size_t>(bin * 256 + row)];
        const double difference = std::abs(expected - power);
        if (!std::isfinite(expected) && !std::isfinite(power))
            continue;
        if (expected > strongest - kSpanDb && !(difference <= worst)) {
            worst = difference;
            worstLine = line + " against " + std::to_string(expected);
        }
        if (!(difference <= worstDeep))
            worstDeep = difference;
    }
    EXPECT_EQ(rows, 128u * 256u);
    EXPECT_LT(worst, 0.01) << "dB, at " << worstLine;
    EXPECT_LT(worstDeep, 0.1) << "dB";

    std::ifstream detections(std::filesystem::path(exportDir) / "detections.csv");
    ASSERT_TRUE(std::getline(detections, line));
    EXPECT_EQ(line, "range_bin,doppler_row,range_m,velocity_mps,power_db,snr_db,azimuth_deg");
    ASSERT_TRUE(std::getline(detections, line)) << "the recorded target is detected";
    EXPECT_EQ(line.rfind("37,160,", 0), 0u) << line;
    std::ifstream tracks(std::filesystem::path(exportDir) / "tracks.csv");
    ASSERT_TRUE(std::getline(tracks, line));
    EXPECT_EQ(line, "frame,track_id,status,range_m,range_rate_mps,velocity_mps,azimuth_deg,snr_db,age,hits,misses");
}

}  // namespace
