#pragma once
// Card-to-host transfers: board data read through a c2h node
// ("/dev/xdma0_c2h_0") into a file.

#include <cstdint>

// One transfer of `size` bytes from card address 0 into `ofname`.
// Results as test_dma below.
int dma_from_device(const char* devname, const char* ofname, uint64_t size);

// Reads `size` bytes from `devname` at card address `addr`, `count` times,
// appending each to `ofname` (when named). Around every read it strobes the
// user registers 0x100 and 0x200 (before: 0 and 1, after: 1 and 0) with
// write_reg. Prints the bandwidth line when every read came in full.
// `aperture` must be 0 and `offset` at most 4096, else -22.
// 0; -5 after an underflow or a short write to the output file; -22 when a
// node or file cannot be opened; -12 when the buffer cannot be allocated; or
// the negative result of a failed transfer. Bytes received are written to
// the output file even when the read came short.
int test_dma(const char* devname, uint64_t addr, uint64_t aperture, uint64_t size, uint64_t offset, uint64_t count,
             const char* ofname);
