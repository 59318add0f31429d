#pragma once
// The XDMA driver's performance-counter interface on an h2c or c2h node:
// the record both sides share and the three request numbers.

#include <cstdint>

struct xdma_performance_ioctl {
    uint32_t version;        // set to 1 by the caller
    uint32_t transfer_size;  // bytes per transfer the engine repeats
    uint32_t stopped;
    uint32_t iterations;
    uint64_t clock_cycle_count;
    uint64_t data_cycle_count;
    uint64_t pending_count;
};

constexpr uint32_t IOCTL_XDMA_PERF_V1 = 1;

// The caller sets version and transfer_size; the engine starts counting.
constexpr unsigned long IOCTL_XDMA_PERF_START = 0x40087101UL;
// The engine stops and fills the counters.
constexpr unsigned long IOCTL_XDMA_PERF_STOP = 0x40087102UL;
// The driver fills the counters while the engine runs.
constexpr unsigned long IOCTL_XDMA_PERF_GET = 0x80087103UL;
