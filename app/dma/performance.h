#pragma once
// Throughput of the XDMA engine measured with the driver's performance
// counters on an h2c or c2h node.

#include <cstdint>

// Prints the device line, then runs the counter test: start, `count` rounds
// of 2 s followed by a counter read-out, stop with the final counters.
// Blocks for 2 s per round. 0 when all three requests went through; minus
// errno of the first failed request (the read-outs are still printed) or of
// the node that could not be opened (after the FAILURE line). Never ends
// the process.
int xdma_performance(const char* devname, uint32_t size, uint32_t count);
