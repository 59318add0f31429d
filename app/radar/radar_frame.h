#pragma once
// What one update produces: the record the runtime hands to the window and
// the display, the offline tool writes out and later stages widen. Built by
// the pipeline and then never changed: it travels as
// std::shared_ptr<const RadarFrame>, so any thread may read it.

#include "array_model.h"
#include "detection.h"
#include "range_doppler_stage.h"
#include "track.h"

#include <chrono>
#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RadarFrame {
    std::uint64_t serial = 0;  // counts the frames of one pipeline from 1
    std::chrono::system_clock::time_point time;
    std::string source;   // the device, or the playback file
    int channel = 0;      // receive channel the block came from
    double carrierHz = 0;
    int syncIndex = 0;    // offset of the transmitted train in the block

    std::vector<std::complex<float>> excerpt;  // the block's first 4096 samples
    RangeDopplerMap map;                       // linear power, what detection reads
    RangeDopplerViews views;                   // what the display draws
    std::vector<Detection> detections;         // strongest SNR first
    int cellsOverThreshold = 0;
    std::vector<Track> tracks;                 // live after this frame, by identifier

    // Where the block had every receive channel (a board, the simulator, an
    // eight-channel recording) the map above is the channels' mean power,
    // and every detection carries an azimuth. Empty and zero otherwise.
    int arrayChannels = 0;                     // NUM_CHANNELS in array mode, else 0
    // The independent looks the detector took the map's cells for: 1 for
    // one channel; in array mode what the channels' noise amounts to, up to
    // NUM_CHANNELS for channels of independent noise.
    int looks = 1;
    std::vector<ChannelSnapshot> snapshots;    // per detection, in its order: the channels at its cell, calibrated
    // Per pulse, the channels' compressed direct path (range bin 0, before
    // the canceller and before calibration): what a receive calibration
    // measures.
    std::vector<ChannelSnapshot> directPath;
    bool calibrated = false;                   // a receive calibration was applied to the snapshots
    // The spatial spectrum of the strongest detection (index beamDetection,
    // -1 for none) over beamGridDeg, in dB below its peak.
    int beamDetection = -1;
    std::vector<double> beamGridDeg;
    std::vector<double> beamDb;
};

using RadarFramePtr = std::shared_ptr<const RadarFrame>;
