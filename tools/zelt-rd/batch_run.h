#pragma once
// zelt-rd over many recordings: the inputs expanded (folders recursively, in
// name order), files processed by several jobs at once, one CSV for all of
// them written in input order with a first column "file", progress on a
// terminal, and a resumed run that skips the files the CSV already lists.

#include "options.h"
#include "pipeline.h"

// Exit status: 0 every file done, 2 a bad input (the others are still
// done), 1 the CSV could not be written.
int runBatch(const RdOptions& options, const RangeDopplerReferences& refs);
