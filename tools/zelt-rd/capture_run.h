#pragma once
// One capture file through the pipeline: read it, count the samples that are
// not finite, take the centre frequency from its SigMF metadata when there
// is some, and make its frame.

#include "options.h"
#include "pipeline.h"

#include <complex>
#include <string>
#include <vector>

struct CaptureRun {
    int status = 0;  // 0 done, 2 bad input
    std::string error;     // one line, when status is not 0
    std::string warnings;  // lines for standard error, each ending in a newline
    RadarFrame frame;
    std::vector<std::complex<float>> samples;  // the capture, zero-extended to a block
};

// A capture file read for the pipeline: zero-extended to a block, samples
// that are not finite zeroed (and said in `warnings`), and what its SigMF
// metadata says of the carrier (into `config`, unless the options give one)
// and of the receive channel (-1 when it says nothing). Returns 0, or 2 with
// `error` set.
struct CaptureFile {
    std::string error;
    std::string warnings;
    CfarConfig config;
    int channel = -1;
};
int readCapture(const std::string& path, const RdOptions& options, std::vector<std::complex<float>>& samples,
                CaptureFile& file);

// Fills `run`, reusing its storage: a job going through many files allocates
// its 8 MiB block and its frame once. `pipeline` is reconfigured for the
// capture's centre frequency when its metadata gives one and the options do not.
void runCapture(const std::string& path, const RangeDopplerReferences& refs, const RdOptions& options,
                Pipeline& pipeline, CaptureRun& run);

// What --detections and --out ask for, from one frame: empty when written,
// else the line saying what could not be.
std::string writeFrameOutputs(const RdOptions& options, const RadarFrame& frame);
