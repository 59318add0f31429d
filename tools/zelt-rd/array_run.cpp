/*
 * Treats NUM_CHANNELS captures as one block of the receive array. capturesAreOneBlock checks from
 * their SigMF metadata that they are channels 0 upwards in the given order; runArray reads each
 * capture, runs all of them together through one Pipeline, and then either measures and saves a
 * receive calibration from the direct path or writes the frame's outputs and a short summary. The
 * first capture's configuration, including any carrier from its metadata, is used for the whole
 * block. Exit status 2 marks a bad input, 1 a failed write.
 */
#include "array_run.h"

#include "calibration_file.h"
#include "capture_run.h"
#include "detection_csv.h"
#include "pipeline.h"
#include "rd_export.h"
#include "range_doppler.h"
#include "sigmf_meta.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace {

int fail(int code, const std::string& message)
{
    std::cerr << "zelt-rd: " << message << std::endl;
    return code;
}


}  // namespace

bool capturesAreOneBlock(const std::vector<std::string>& paths)
{
    // A wrong count, a missing data or metadata file, unreadable metadata, metadata without a
    // receive channel, or a channel differing from its position each give false, with no reason
    // reported.
    if (paths.size() != static_cast<std::size_t>(NUM_CHANNELS))
        return false;
    for (std::size_t c = 0; c < paths.size(); ++c) {
        const std::string metaPath = sigmf::metaPathFor(paths[c]);
        if (!QFileInfo(QString::fromStdString(paths[c])).isFile() ||
            !QFileInfo::exists(QString::fromStdString(metaPath)))
            return false;
        std::string error;
        const std::optional<sigmf::Recording> meta = sigmf::readMeta(metaPath, error);
        if (!meta || !meta->rx_channel || *meta->rx_channel != static_cast<int>(c))
            return false;
    }
    return true;
}

int runArray(const RdOptions& options, const RangeDopplerReferences& refs)
{
    // These vectors must outlive pipeline.process, because the input below holds pointers to them.
    std::array<std::vector<std::complex<float>>, NUM_CHANNELS> samples;
    CfarConfig config = options.cfar;
    for (int c = 0; c < NUM_CHANNELS; ++c) {
        const std::string& path = options.inputs[static_cast<std::size_t>(c)];
        CaptureFile file;
        if (readCapture(path, options, samples[static_cast<std::size_t>(c)], file) != 0)
            return fail(2, file.error);
        std::cerr << file.warnings;
        // A channel out of place would give every angle a wrong phase ramp.
        if (file.channel >= 0 && file.channel != c)
            return fail(2, path + ": recorded on receive channel " + std::to_string(file.channel) +
                               ", given as channel " + std::to_string(c) + " (the captures go in channel order)");
        // Only channel 0's configuration is kept; carriers in the other channels' metadata are not
        // compared with it.
        if (c == 0)
            config = file.config;
    }

    Pipeline pipeline(config, TrackerConfig(), options.angle);
    if (!options.calibration.empty()) {
        // Angles from a calibration that does not load would be wrong by
        // whatever the channels' errors are: refused, not ignored.
        const calibration_file::Loaded loaded = calibration_file::load(options.calibration, config.carrierHz);
        if (!loaded.ok)
            return fail(2, loaded.error);
        pipeline.setCalibration(loaded.calibration);
    }
    // The input is built on channel 0's samples and path; the channels array then points at all
    // NUM_CHANNELS vectors, channel 0 included.
    PipelineInput input{samples[0], refs, options.inputs[0], 0};
    for (int c = 0; c < NUM_CHANNELS; ++c)
        input.channels[static_cast<std::size_t>(c)] = &samples[static_cast<std::size_t>(c)];
    RadarFrame frame;
    pipeline.process(input, frame);

    // With --calibrate nothing else is written: a failed estimate exits 2, a failed save exits 1,
    // and each channel's gain and phase are printed with their sign.
    if (options.calibrate) {
        GainEstimate details;
        const ChannelCalibration measured =
            estimateReceiveCalibration(frame.directPath, config.carrierHz, std::chrono::system_clock::now(), &details);
        if (!details.error.empty())
            return fail(2, "no calibration measured: " + details.error);
        const std::string error = calibration_file::save(options.writeCalibration, measured);
        if (!error.empty())
            return fail(1, error);
        std::printf("receive calibration at %.3f MHz, direct path %.1f dB SNR per channel\n", config.carrierHz / 1e6,
                    details.snrDb);
        for (int c = 0; c < NUM_CHANNELS; ++c)
            std::printf("channel %d: %+.2f dB %+.2f deg\n", c, measured.gainDb[static_cast<std::size_t>(c)],
                        measured.phaseDeg[static_cast<std::size_t>(c)]);
        return 0;
    }

    // The views are channel 0's; the map the detector read is the channels' mean.
    const std::string problem = writeFrameOutputs(options, frame);
    if (!problem.empty())
        return fail(1, problem);
    // The summary is left out when the detections option is "-"; only the front of the detection
    // list is reported in detail.
    if (options.detections != "-") {
        std::printf("synchronisation index: %d\n", frame.syncIndex);
        std::printf("detections: %zu%s\n", frame.detections.size(), frame.calibrated ? " (calibrated)" : "");
        if (!frame.detections.empty()) {
            const Detection& d = frame.detections.front();
            std::printf("strongest: range bin %d, Doppler row %d, %.1f dB SNR, azimuth %.2f deg\n", d.rangeBin,
                        d.dopplerRow, d.snr_db, d.azimuth_deg);
        }
    }
    return 0;
}
