/*
 * Runs the captures, in _idxN order, as consecutive frames through one Pipeline, so tracker state
 * carries from frame to frame. A header is written first, then each frame's tracks. A failing
 * capture stops the run with its status, and rows already written stay.
 */
#include "sequence_run.h"

#include "capture_run.h"
#include "inputs.h"
#include "track_csv.h"

#include <fstream>
#include <iostream>

int runSequence(const RdOptions& options, const RangeDopplerReferences& refs)
{
    std::string error;
    // Any expansion error counts as a bad input.
    const std::vector<std::string> files = expandInputs(options.inputs, FileOrder::Index, error);
    if (!error.empty()) {
        std::cerr << "zelt-rd: " << error << std::endl;
        return 2;
    }
    std::ofstream file;
    std::ostream* out = &std::cout;
    if (options.tracks != "-") {
        file.open(options.tracks, std::ios::trunc);
        if (!file) {
            std::cerr << "zelt-rd: " << options.tracks << ": cannot write" << std::endl;
            return 1;
        }
        out = &file;
    }
    // Files are frames of the nominal 200 ms apart, however fast they are read.
    TrackerConfig tracking;
    // Frames are taken as a nominal 200 ms apart, whatever the reading speed.
    tracking.fixedInterval = true;
    Pipeline pipeline(options.cfar, tracking);
    CaptureRun run;
    writeTrackCsvHeader(*out);
    for (std::size_t frame = 0; frame < files.size(); ++frame) {
        runCapture(files[frame], refs, options, pipeline, run);
        std::cerr << run.warnings;
        if (run.status != 0) {
            std::cerr << "zelt-rd: " << run.error << std::endl;
            return run.status;
        }
        writeTrackCsv(*out, frame, run.frame.tracks);
    }
    out->flush();
    // Checking the stream after the flush catches any write that failed anywhere in the CSV.
    if (!*out) {
        std::cerr << "zelt-rd: " << options.tracks << ": cannot write" << std::endl;
        return 1;
    }
    return 0;
}
