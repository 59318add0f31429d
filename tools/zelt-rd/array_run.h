#pragma once
// Eight captures of one block as the receive array: detections with their
// azimuths, or the receive calibration measured from their direct path.

#include "options.h"
#include "range_doppler_stage.h"

#include <string>
#include <vector>

// True when the captures' metadata name receive channels 0 to 7 in the
// order given (eight captures recorded together by varnex).
bool capturesAreOneBlock(const std::vector<std::string>& paths);

// Runs options.inputs as one block's channels; returns the exit status.
int runArray(const RdOptions& options, const RangeDopplerReferences& refs);
