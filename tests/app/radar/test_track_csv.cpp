// The track CSV: its header, one row per track, the status as a word and an
// empty azimuth where the track has none.

#include "track_csv.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(TrackCsv, WritesTheHeaderAndOneRowPerTrack)
{
    Track a;
    a.id = 3;
    a.status = TrackStatus::Confirmed;
    a.range_m = 123.4567;
    a.range_rate_mps = -5.25;
    a.velocity_mps = 5.25;
    a.hasAzimuth = true;
    a.azimuth_deg = -12.345;
    a.snr_db = 21.5;
    a.age = 7;
    a.hits = 6;
    Track b;
    b.id = 12;
    b.status = TrackStatus::Coasting;
    b.range_m = 50;
    b.range_rate_mps = 2;
    b.velocity_mps = -2;
    b.snr_db = 13.25;
    b.age = 9;
    b.hits = 4;
    b.misses = 2;
    Track c = b;
    c.id = 13;
    c.status = TrackStatus::Tentative;

    std::ostringstream out;
    writeTrackCsvHeader(out);
    writeTrackCsv(out, 41, {a, b});
    writeTrackCsv(out, 42, {c});
    EXPECT_EQ(out.str(),
              "frame,track_id,status,range_m,range_rate_mps,velocity_mps,azimuth_deg,snr_db,age,hits,misses\n"
              "41,3,confirmed,123.457,-5.250,5.250,-12.35,21.50,7,6,0\n"
              "41,12,coasting,50.000,2.000,-2.000,,13.25,9,4,2\n"
              "42,13,tentative,50.000,2.000,-2.000,,13.25,9,4,2\n");
}

}  // namespace
