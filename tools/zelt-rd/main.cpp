// zelt-rd: the range-Doppler chain and the detector of varnex on a recorded
// capture file.

#include "array_run.h"
#include "batch_run.h"
#include "sequence_run.h"
#include "capture_run.h"
#include "detection_csv.h"
#include "options.h"
#include "pipeline.h"
#include "range_doppler.h"
#include "rd_export.h"
#include "sample_file.h"
#include "waveform.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>

namespace {

// Writes the message to standard error and returns the code, so callers can end main with one
// return.
int fail(int code, const std::string& message)
{
    std::cerr << "zelt-rd: " << message << std::endl;
    return code;
}


}  // namespace

// The mode is chosen in a fixed order: sequence, then array (explicit or detected), then batch
// (explicit or from a folder), then a single capture.
int main(int argc, char** argv)
{
    RdOptions options;
    std::string error;
    // Usage errors exit with 2, as the usage text says.
    if (!parseRdOptions(argc, argv, options, error))
        return fail(2, error + " (zelt-rd --help for usage)");
    if (options.help) {
        std::cout << rdUsage();
        return 0;
    }

    try {
        std::vector<std::complex<float>> tx;
        // With no --ref, the standard LFM train is the reference. A file given with --ref is read
        // with kPulseInterval.
        if (options.ref.empty())
            tx = standardLfmPulseTrain();
        else if (!readSampleFile(options.ref, rangedoppler::kPulseInterval, tx, error))
            return fail(2, error);
        // The references are prepared once and passed to every mode.
        const RangeDopplerReferences refs = prepareRangeDopplerReferences(tx);

        if (options.sequence)
            return runSequence(options, refs);
        // Eight captures of one block are switched to array mode only when neither --array nor
        // --jobs/--resume was given. batch is cleared because the parser set it for the several
        // inputs.
        if (!options.array && !options.batchAsked && capturesAreOneBlock(options.inputs)) {
            options.array = true;
            options.batch = false;
        }
        if (options.array)
            return runArray(options, refs);
        // A single folder becomes a batch. Batch writes one detections CSV, so --out is refused
        // here.
        if (!options.batch && QFileInfo(QString::fromStdString(options.capture)).isDir()) {
            if (!options.outDir.empty())
                return fail(2, options.capture + ": a folder takes --detections FILE and no --out");
            options.batch = true;
        }
        if (options.batch)
            return runBatch(options, refs);

        Pipeline pipeline(options.cfar);
        CaptureRun run;
        runCapture(options.capture, refs, options, pipeline, run);
        if (run.status != 0)
            return fail(run.status, run.error);
        // Warnings are printed only once the capture has run without error.
        std::cerr << run.warnings;
        const RadarFrame& frame = run.frame;

        // writeFrameOutputs returns an empty string when every requested output was written.
        const std::string problem = writeFrameOutputs(options, frame);
        if (!problem.empty())
            return fail(1, problem);

        // Standard output carries the CSV when asked to; the summary goes
        // there otherwise.
        if (options.detections != "-") {
            const StrongestCell cell = strongestCell(rdResultFromViews(frame.views).rdMap);
            std::printf("synchronisation index: %d\n", frame.syncIndex);
            std::printf("strongest cell: range bin %d, Doppler bin %d, %.2f dB\n", cell.rangeBin,
                        cell.dopplerBin, cell.db);
            if (!options.detections.empty())
                std::printf("detections: %zu\n", frame.detections.size());
        }
        return 0;
    } catch (const std::exception& e) {
        // Any exception during processing exits with status 1.
        return fail(1, std::string("processing failed: ") + e.what());
    }
}
