/*
 * Reads one capture into a full block for the pipeline and runs it. readCapture loads samples,
 * zeroes non-finite ones, zero-pads to RX_BLOCK_SAMPLES, and takes the carrier and receive channel
 * from SigMF metadata beside the file; runCapture feeds the result to a Pipeline reused across
 * files; writeFrameOutputs writes what the options ask for from a frame. Unreadable or surprising
 * metadata gives warnings, never an error.
 */
#include "capture_run.h"

#include "detection_csv.h"
#include "range_doppler.h"
#include "rd_export.h"
#include "sample_file.h"
#include "sigmf_meta.h"
#include "zelt_constants.h"

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

constexpr std::size_t kBlockSamples = RX_BLOCK_SAMPLES;

// Samples with a NaN or infinite part would spread through every transform
// into the whole map; they count as silence, and the operator is told.
std::size_t zeroNonFinite(std::vector<std::complex<float>>& samples)
{
    // Replaces every sample with a NaN or infinite part by zero and returns how many were
    // replaced.
    std::size_t count = 0;
    for (auto& s : samples)
        if (!std::isfinite(s.real()) || !std::isfinite(s.imag())) {
            s = {};
            ++count;
        }
    return count;
}

}  // namespace

int readCapture(const std::string& path, const RdOptions& options, std::vector<std::complex<float>>& capture,
                CaptureFile& file)
{
    file.error.clear();
    file.warnings.clear();
    file.config = options.cfar;
    file.channel = -1;
    if (!readSampleFile(path, kBlockSamples, capture, file.error))
        return 2;
    const std::size_t read = capture.size();
    const std::size_t nonFinite = zeroNonFinite(capture);
    // An empty read also lands here, since then both counts are 0.
    if (nonFinite == read) {
        file.error = path + ": no sample is a finite number";
        return 2;
    }
    std::ostringstream warnings;
    if (nonFinite > 0)
        warnings << "zelt-rd: " << path << ": " << nonFinite << " of " << read
                 << " samples are not finite numbers and count as 0\n";
    // The samples added at the end are zeros.
    capture.resize(kBlockSamples);

    const std::string metaPath = sigmf::metaPathFor(path);
    if (QFileInfo::exists(QString::fromStdString(metaPath))) {
        std::string error;
        const std::optional<sigmf::Recording> meta = sigmf::readMeta(metaPath, error);
        if (!meta) {
            warnings << "zelt-rd: " << metaPath << ": " << error << " (taken as a bare capture)\n";
        } else {
            // A sample rate more than 1 Hz from SAMPLE_RATE_HZ is only warned about; processing
            // still assumes SAMPLE_RATE_HZ.
            if (meta->sample_rate && std::abs(*meta->sample_rate - SAMPLE_RATE_HZ) > 1.0)
                warnings << "zelt-rd: " << path << ": recorded at " << *meta->sample_rate
                         << " samples/s, processed as " << SAMPLE_RATE_HZ << "\n";
            // The metadata's carrier is used only when positive and the options did not give one.
            if (meta->frequency_hz && *meta->frequency_hz > 0.0 && !options.carrierGiven)
                file.config.carrierHz = *meta->frequency_hz;
            if (meta->rx_channel)
                file.channel = *meta->rx_channel;
        }
    }
    file.warnings = warnings.str();
    return 0;
}

void runCapture(const std::string& path, const RangeDopplerReferences& refs, const RdOptions& options,
                Pipeline& pipeline, CaptureRun& run)
{
    CaptureFile file;
    run.status = readCapture(path, options, run.samples, file);
    run.error = file.error;
    run.warnings = file.warnings;
    if (run.status != 0)
        return;
    pipeline.setDetection(file.config);
    // A capture with no known receive channel (-1) is processed as channel 0.
    pipeline.process({run.samples, refs, path, std::max(file.channel, 0)}, run.frame);
}

std::string writeFrameOutputs(const RdOptions& options, const RadarFrame& frame)
{
    // An empty detections path or output folder means that output was not asked for.
    if (!options.detections.empty() && !writeDetectionCsvFile(options.detections, frame.detections))
        return options.detections + ": cannot write";
    if (!options.outDir.empty())
        return writeViewFiles(options.outDir, rdResultFromViews(frame.views));
    return {};
}
