// SigMF metadata of capture files: what varnex writes conforms to the
// schema (tests/support/sigmf_schema.h) and says what the recording was;
// what is read back is what was written; names and times convert as a user
// of another tool reads them.
#include "sigmf_meta.h"
#include "sigmf_schema.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Serialises the recording with toJson and parses it back, so tests can check single fields and
// not compare text.
QJsonObject parsed(const sigmf::Recording& r)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(sigmf::toJson(r))).object();
}

// A fully filled baseline recording; its UTC datetime 08:43:45.007Z is the stamp 164345_007 read
// as local time at UTC+8, minus eight hours.
sigmf::Recording recorded()
{
    sigmf::Recording r;
    r.recorder = sigmf::varnexRecorder();
    r.hw = "0_Device (ZELT XDMA SDR (id=0))";
    r.description = "a capture";
    r.dataset = "data_20250220_164345_007_idx3.bin";
    r.rx_channel = 5;
    r.batch = "20250220_164345_001";
    r.batch_index = 3;
    r.frequency_hz = 2600e6;
    r.datetime = "2025-02-20T08:43:45.007Z";
    return r;
}

// Local time is UTC+8 (no daylight saving) for the conversions below.
class Utc8 : public ::testing::Test {
protected:
    // Sets the TZ environment variable to the POSIX zone CST-8, meaning eight hours east of UTC,
    // and calls tzset so the local-time functions pick it up.
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        saved = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    // Puts back the TZ value saved in SetUp, or unsets TZ if there was none, and calls tzset again
    // so later tests run in the original zone.
    void TearDown() override
    {
        if (saved)
            setenv("TZ", saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // Empty when TZ was unset, which tells TearDown to unset it and not to set an empty value.
    std::optional<std::string> saved;
};

TEST(SigmfMeta, WhatVarnexWritesConformsToTheSchemaWithAndWithoutDetections)
{
    // Each detection lists range, velocity, azimuth, SNR, sample start and sample count; the third
    // case gives its starts as 8192, 0, 0, so the writer must sort them to meet the schema.
    struct Case {
        const char* what;
        std::vector<sigmf::Detection> detections;
    } cases[] = {
        {"no detections", {}},
        {"one without azimuth", {{1500.0, -12.5, std::nullopt, 18.25, 0, 0}}},
        {"three, one with azimuth, out of sample order",
         {{300.0, 4.0, 12.5, 20.0, 8192, 4096}, {1500.0, -12.5, std::nullopt, 18.25, 0, 0}, {10.0, 0.0, -3.0, 13.0, 0, 4096}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sigmf::Recording r = recorded();
        r.detections = c.detections;
        const std::string json = sigmf::toJson(r);
        // The schema check returns one message per problem; on failure the messages and the JSON
        // are printed together.
        const std::vector<std::string> problems = zt::sigmfProblems(QByteArray::fromStdString(json));
        EXPECT_TRUE(problems.empty()) << zt::joinProblems(problems) << json;

        const QJsonArray annotations = parsed(r).value("annotations").toArray();
        // The writer emits one annotation per detection, none dropped and none added.
        ASSERT_EQ(annotations.size(), int(c.detections.size()));
        for (const QJsonValue& a : annotations) {
            // Each detection names the samples it was found in: the whole
            // 1,048,576-sample block unless it says otherwise.
            const QJsonObject o = a.toObject();
            const double start = o.value("core:sample_start").toDouble();
            const double count = o.value("core:sample_count").toDouble();
            // Annotations are matched against any detection, not by position, because the writer
            // may reorder them by sample start; a sample_count of 0 is expected to be written as
            // 1048576.
            bool found = false;
            for (const sigmf::Detection& d : c.detections)
                found = found || (o.value("zelt:range_m").toDouble() == d.range_m &&
                                  o.value("zelt:velocity_mps").toDouble() == d.velocity_mps &&
                                  o.value("zelt:snr_db").toDouble() == d.snr_db && start == double(d.sample_start) &&
                                  count == double(d.sample_count ? d.sample_count : 1048576) &&
                                  o.contains("zelt:azimuth_deg") == d.azimuth_deg.has_value() &&
                                  (!d.azimuth_deg || o.value("zelt:azimuth_deg").toDouble() == *d.azimuth_deg));
            EXPECT_TRUE(found) << QJsonDocument(o).toJson().toStdString();
        }
    }
}

TEST(SigmfMeta, TheGlobalAndCaptureSayWhatTheRecordingIs)
{
    // Datatype, sample rate, version and waveform are not set by recorded(), so the values checked
    // here come from the Recording's defaults or from the writer.
    const QJsonObject top = parsed(recorded());
    const QJsonObject g = top.value("global").toObject();
    EXPECT_EQ(g.value("core:datatype").toString(), "cf32_le");
    EXPECT_EQ(g.value("core:version").toString(), "1.2.5");
    EXPECT_EQ(g.value("core:sample_rate").toDouble(), 30720000.0);
    EXPECT_EQ(g.value("core:num_channels").toInt(), 1);
    EXPECT_EQ(g.value("core:recorder").toString(), QString("varnex ") + ZELT_VERSION);
    EXPECT_EQ(g.value("core:hw").toString(), "0_Device (ZELT XDMA SDR (id=0))");
    EXPECT_EQ(g.value("core:dataset").toString(), "data_20250220_164345_007_idx3.bin");
    // The zelt fields are valid SigMF only because the zelt extension is declared, here once and
    // marked optional.
    const QJsonArray ext = g.value("core:extensions").toArray();
    ASSERT_EQ(ext.size(), 1);
    EXPECT_EQ(ext[0].toObject().value("name").toString(), "zelt");
    EXPECT_TRUE(ext[0].toObject().value("optional").toBool());

    const QJsonObject w = g.value("zelt:waveform").toObject();
    EXPECT_EQ(w.value("type").toString(), "LFM");
    // 4096 samples per pulse repetition times 256 pulses is 1,048,576 samples, the block length
    // used as the default annotation sample count.
    EXPECT_EQ(w.value("pri_samples").toInt(), 4096);
    EXPECT_EQ(w.value("pulse_samples").toInt(), 256);
    EXPECT_EQ(w.value("pulses").toInt(), 256);
    EXPECT_EQ(w.value("chirp_start_hz").toDouble(), -10e6);
    EXPECT_EQ(w.value("chirp_end_hz").toDouble(), 10e6);
    EXPECT_EQ(g.value("zelt:rx_channel").toInt(), 5);
    EXPECT_EQ(g.value("zelt:batch").toString(), "20250220_164345_001");
    EXPECT_EQ(g.value("zelt:batch_index").toInt(), 3);
    // No calibration exists yet: said, as null.
    EXPECT_TRUE(g.contains("zelt:calibration"));
    EXPECT_TRUE(g.value("zelt:calibration").isNull());

    // A single capture segment starting at sample 0; the 2600e6 set in recorded() comes out as
    // 2.6e9 Hz.
    const QJsonArray captures = top.value("captures").toArray();
    ASSERT_EQ(captures.size(), 1);
    const QJsonObject c = captures[0].toObject();
    EXPECT_EQ(c.value("core:sample_start").toInt(-1), 0);
    EXPECT_EQ(c.value("core:frequency").toDouble(), 2.6e9);
    EXPECT_EQ(c.value("core:datetime").toString(), "2025-02-20T08:43:45.007Z");
    EXPECT_TRUE(top.value("annotations").isArray());
}

TEST(SigmfMeta, TheSchemaCheckFindsEachKindOfFault)
{
    // The check itself must fail where the schema does, or a passing writer
    // proves nothing.
    const QJsonObject good = parsed(recorded());
    // Each spoil breaks exactly one rule; nested QJsonObjects come back from the top object as
    // copies, so every edit of global is written back with t["global"] = g.
    struct Case {
        const char* fault;
        std::function<void(QJsonObject&)> spoil;
    } cases[] = {
        {"core:version missing", [](QJsonObject& t) { auto g = t["global"].toObject(); g.remove("core:version"); t["global"] = g; }},
        {"datatype unknown", [](QJsonObject& t) { auto g = t["global"].toObject(); g["core:datatype"] = "complex64"; t["global"] = g; }},
        {"sample rate a string", [](QJsonObject& t) { auto g = t["global"].toObject(); g["core:sample_rate"] = "30.72e6"; t["global"] = g; }},
        {"dataset with a folder", [](QJsonObject& t) { auto g = t["global"].toObject(); g["core:dataset"] = "data/x.bin"; t["global"] = g; }},
        {"namespace not declared", [](QJsonObject& t) { auto g = t["global"].toObject(); g["core:extensions"] = QJsonArray(); t["global"] = g; }},
        {"extension without optional", [](QJsonObject& t) {
             auto g = t["global"].toObject();
             g["core:extensions"] = QJsonArray{QJsonObject{{"name", "zelt"}, {"version", "1.0.0"}}};
             t["global"] = g;
         }},
        {"capture start negative", [](QJsonObject& t) { t["captures"] = QJsonArray{QJsonObject{{"core:sample_start", -1}}}; }},
        {"capture start fractional", [](QJsonObject& t) { t["captures"] = QJsonArray{QJsonObject{{"core:sample_start", 0.5}}}; }},
        {"datetime with an offset", [](QJsonObject& t) {
             // A datetime must be UTC with a Z suffix; the same moment written with a +08:00
             // offset has to be rejected.
             t["captures"] = QJsonArray{QJsonObject{{"core:sample_start", 0}, {"core:datetime", "2025-02-20T16:43:45.007+08:00"}}};
         }},
        {"annotations unsorted", [](QJsonObject& t) {
             t["annotations"] = QJsonArray{QJsonObject{{"core:sample_start", 10}}, QJsonObject{{"core:sample_start", 0}}};
         }},
        {"annotations missing", [](QJsonObject& t) { t.remove("annotations"); }},
        {"a key at the top level", [](QJsonObject& t) { t["zelt:extra"] = 1; }},
    };
    // The untouched document passes first, so each later failure can only come from its own spoil.
    EXPECT_TRUE(zt::sigmfProblems(QJsonDocument(good).toJson()).empty());
    for (const Case& c : cases) {
        // Each case spoils a fresh copy, so faults do not pile up from one case to the next.
        QJsonObject spoilt = good;
        c.spoil(spoilt);
        EXPECT_FALSE(zt::sigmfProblems(QJsonDocument(spoilt).toJson()).empty()) << c.fault;
    }
}

TEST(SigmfMeta, WrittenAndReadBackTheRecordingIsTheSame)
{
    // The process id in the folder name keeps runs that happen at the same time out of each
    // other's files.
    const fs::path dir = fs::temp_directory_path() / ("zelt-sigmf-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    sigmf::Recording r = recorded();
    // Calibration is set here so the round trip carries a string, where the schema test above saw
    // null.
    r.calibration = "rx-cal 2025-02-19";
    r.detections = {{1500.0, -12.5, 30.0, 18.25, 0, 0}, {90.0, 1.5, std::nullopt, 14.0, 4096, 8192}};
    const std::string path = (dir / "data_20250220_164345_007_idx3.sigmf-meta").string();
    std::string reason;
    ASSERT_TRUE(sigmf::writeMeta(path, r, reason)) << reason;
    // The file written to disk must also meet the schema, not just the string that toJson returns.
    EXPECT_TRUE(zt::sigmfFileProblems(path).empty());

    std::string error;
    const std::optional<sigmf::Recording> back = sigmf::readMeta(path, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->datatype, "cf32_le");
    EXPECT_EQ(back->sample_rate, 30720000.0);
    EXPECT_EQ(back->frequency_hz, 2.6e9);
    EXPECT_EQ(back->rx_channel, 5);
    EXPECT_EQ(back->batch_index, 3);
    EXPECT_EQ(back->batch, r.batch);
    EXPECT_EQ(back->calibration, r.calibration);
    EXPECT_EQ(back->datetime, r.datetime);
    EXPECT_EQ(back->hw, r.hw);
    EXPECT_EQ(back->dataset, r.dataset);
    ASSERT_TRUE(back->waveform);
    EXPECT_EQ(back->waveform->pulse_samples, 256u);
    ASSERT_EQ(back->detections.size(), 2u);
    EXPECT_EQ(back->detections[0].range_m, 1500.0);
    EXPECT_EQ(back->detections[0].azimuth_deg, 30.0);
    // A detection written with a sample count of 0 reads back as the full block of 1048576
    // samples.
    EXPECT_EQ(back->detections[0].sample_count, 1048576u);
    EXPECT_EQ(back->detections[1].velocity_mps, 1.5);
    EXPECT_FALSE(back->detections[1].azimuth_deg);
    EXPECT_EQ(back->detections[1].sample_start, 4096u);

    // Someone else's minimal file: only what SigMF requires.
    const std::string minimal = (dir / "other.sigmf-meta").string();
    // A file with only what SigMF requires must still read: missing fields come back as empty
    // optionals, and an annotation with only a sample start is not taken as a detection.
    std::ofstream(minimal) << R"({"global": {"core:datatype": "ci16_le", "core:version": "1.2.0"},
                                  "captures": [], "annotations": [{"core:sample_start": 0}]})";
    const std::optional<sigmf::Recording> other = sigmf::readMeta(minimal, error);
    ASSERT_TRUE(other) << error;
    EXPECT_EQ(other->datatype, "ci16_le");
    EXPECT_FALSE(other->sample_rate);
    EXPECT_FALSE(other->frequency_hz);
    EXPECT_FALSE(other->rx_channel);
    EXPECT_TRUE(other->detections.empty());

    // Detections whose samples are not a count are left out, the rest kept.
    const std::string counts = (dir / "counts.sigmf-meta").string();
    // Only the fifth annotation is kept: the others have a negative start, a count of 1e30, a
    // fractional start, or a start given as a string.
    std::ofstream(counts) << R"({"global": {"core:datatype": "cf32_le", "core:version": "1.2.5"}, "captures": [],
        "annotations": [{"zelt:range_m": 1, "core:sample_start": -1},
                        {"zelt:range_m": 2, "core:sample_start": 0, "core:sample_count": 1e30},
                        {"zelt:range_m": 3, "core:sample_start": 2.5},
                        {"zelt:range_m": 4, "core:sample_start": "8"},
                        {"zelt:range_m": 5, "core:sample_start": 8, "core:sample_count": 4096}]})";
    const std::optional<sigmf::Recording> countsBack = sigmf::readMeta(counts, error);
    ASSERT_TRUE(countsBack) << error;
    ASSERT_EQ(countsBack->detections.size(), 1u);
    EXPECT_EQ(countsBack->detections[0].range_m, 5.0);
    EXPECT_EQ(countsBack->detections[0].sample_start, 8u);
    EXPECT_EQ(countsBack->detections[0].sample_count, 4096u);

    // Invalid JSON, no global object, and a global without core:version must each fail and leave a
    // message.
    struct Bad {
        const char* name;
        const char* text;
    } bad[] = {
        {"not-json.sigmf-meta", "global: yes"},
        {"no-global.sigmf-meta", R"({"captures": [], "annotations": []})"},
        {"no-version.sigmf-meta", R"({"global": {"core:datatype": "cf32_le"}, "captures": [], "annotations": []})"},
    };
    for (const Bad& b : bad) {
        std::ofstream((dir / b.name).string()) << b.text;
        // The message is cleared so each case shows that it set its own message.
        error.clear();
        EXPECT_FALSE(sigmf::readMeta((dir / b.name).string(), error)) << b.name;
        EXPECT_FALSE(error.empty()) << b.name;
    }
    // A file that does not exist is not read; only the result is checked here, not the message.
    EXPECT_FALSE(sigmf::readMeta((dir / "absent.sigmf-meta").string(), error));
    fs::remove_all(dir);
}

TEST(SigmfMeta, NamesAndPaths)
{
    struct Case {
        const char* capture;
        const char* meta;
    } paths[] = {
        {"data/20250220_164345_001/data_20250220_164345_007_idx0.bin", "data/20250220_164345_001/data_20250220_164345_007_idx0.sigmf-meta"},
        {"/tmp/x.y/capture", "/tmp/x.y/capture.sigmf-meta"},
        {"rec.dat", "rec.sigmf-meta"},
        {".hidden", ".hidden.sigmf-meta"},
    };
    // The part of the file name from its last dot on is replaced; a name without an extension, a
    // dot in a folder name as in x.y, or a name that is only a leading dot as in .hidden gets
    // .sigmf-meta appended.
    for (const Case& c : paths)
        EXPECT_EQ(sigmf::metaPathFor(c.capture), c.meta);

    std::string stamp;
    int index = -1;
    // Folders before the file name are ignored; the stamp keeps its milliseconds and the index is
    // read after idx.
    EXPECT_TRUE(sigmf::parseCaptureName("a/b/data_20250220_164345_007_idx24.bin", stamp, index));
    EXPECT_EQ(stamp, "20250220_164345_007");
    EXPECT_EQ(index, 24);
    // Each is rejected: a stamp without milliseconds, a .dat extension, and a name without the
    // data_ form.
    for (const char* other : {"data_20250220_164345_idx1.bin", "data_20250220_164345_007_idx1.dat", "output_1.bin"})
        EXPECT_FALSE(sigmf::parseCaptureName(other, stamp, index)) << other;
}

TEST_F(Utc8, StampsOfLocalTimeBecomeUtc)
{
    struct Case {
        const char* stamp;
        const char* utc;
    } cases[] = {
        {"20250220_164345_007", "2025-02-20T08:43:45.007Z"},
        {"20250101_050000_999", "2024-12-31T21:00:00.999Z"},  // the day and year before in UTC
        {"20240229_235959_000", "2024-02-29T15:59:59.000Z"},  // a leap day
        {"20250220_164345", "2025-02-20T08:43:45.000Z"},      // a stamp of whole seconds
        {"20250230_120000_000", ""},                          // no such day
        {"20251320_120000_000", ""},
        {"2025022_164345_007", ""},
        {"", ""},
    };
    // Each stamp is read as local time and shifted eight hours back, so 20250101_050000_999
    // becomes 21:00:00.999 on the day before; a stamp that is not a real date or not well formed
    // gives an empty string.
    for (const Case& c : cases)
        EXPECT_EQ(sigmf::isoUtcFromStamp(c.stamp), c.utc) << c.stamp;
}

// The eight channels of one block as a SigMF collection: each recording
// named relative to the collection, with the SHA-512 of its metadata file
// (checked with sha512sum, outside our code).
TEST(SigmfMeta, CollectionNamesItsRecordingsWithTheirMetadataHashes)
{
    const fs::path dir = fs::temp_directory_path() / ("zelt-collection-" + std::to_string(::getpid()));
    // The metadata files go in a block subfolder, and the collection file sits beside that folder,
    // so stream names must include the subfolder.
    fs::create_directories(dir / "block");
    std::vector<std::string> metas;
    for (int channel = 0; channel < 8; ++channel) {
        // Only dataset, channel and frequency are set; the rest comes from defaults, which is
        // enough for a valid metadata file to hash.
        sigmf::Recording r;
        r.dataset = "data_20250220_164345_007_ch" + std::to_string(channel) + ".bin";
        r.rx_channel = channel;
        r.frequency_hz = 2600e6;
        metas.push_back((dir / "block" / ("data_20250220_164345_007_ch" + std::to_string(channel) + ".sigmf-meta")).string());
        std::string reason;
        ASSERT_TRUE(sigmf::writeMeta(metas.back(), r, reason)) << reason;
    }
    const std::string collection = (dir / "block.sigmf-collection").string();
    std::string reason;
    ASSERT_TRUE(sigmf::writeCollection(collection, metas, "one block", reason)) << reason;

    std::ifstream in(collection);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const QJsonObject top = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    const QJsonObject c = top.value("collection").toObject();
    EXPECT_EQ(c.value("core:version").toString(), "1.2.5");
    // One stream per metadata file, in the order the files were passed in.
    const QJsonArray streams = c.value("core:streams").toArray();
    ASSERT_EQ(streams.size(), 8);
    for (int channel = 0; channel < 8; ++channel) {
        const QJsonObject s = streams[channel].toObject();
        // Each name is the metadata path relative to the collection's folder, without the
        // .sigmf-meta extension.
        EXPECT_EQ(s.value("name").toString().toStdString(),
                  "block/data_20250220_164345_007_ch" + std::to_string(channel));
        const std::string sum = (dir / "sum.txt").string();
        // sha512sum writes the hex digest and then the file name; the first token read from its
        // output is the digest the collection must hold.
        ASSERT_EQ(std::system(("sha512sum '" + metas[static_cast<std::size_t>(channel)] + "' > '" + sum + "'").c_str()), 0);
        std::ifstream sumIn(sum);
        std::string expected;
        sumIn >> expected;
        EXPECT_EQ(s.value("hash").toString().toStdString(), expected) << channel;
    }
    // A metadata file that does not exist makes writeCollection fail, and its reason names that
    // file.
    EXPECT_FALSE(sigmf::writeCollection(collection, {(dir / "missing.sigmf-meta").string()}, "", reason));
    EXPECT_NE(reason.find("missing.sigmf-meta"), std::string::npos) << reason;
    fs::remove_all(dir);
}

}  // namespace
