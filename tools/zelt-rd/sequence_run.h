#pragma once
// zelt-rd over a sequence: the captures taken as consecutive frames of one
// scene (a recorded batch in index order), detection and tracking on each,
// the tracks of every frame written as CSV.

#include "options.h"
#include "pipeline.h"

// Exit status: 0 done, 2 a bad input (the sequence stops there), 1 the CSV
// could not be written.
int runSequence(const RdOptions& options, const RangeDopplerReferences& refs);
