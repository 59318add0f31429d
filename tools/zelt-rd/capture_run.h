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

// Fills `run`, reusing its storage: a job going through many files allocates
// its 8 MiB block and its frame once. `pipeline` is reconfigured for the
// capture's centre frequency when its metadata gives one and the options do not.
void runCapture(const std::string& path, const RangeDopplerReferences& refs, const RdOptions& options,
                Pipeline& pipeline, CaptureRun& run);
