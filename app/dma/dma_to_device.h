#pragma once
// Host-to-card transfers: a file's contents written to the board's card
// memory through an h2c node ("/dev/xdma0_h2c_0").

#include <cstdint>

// One transfer of `size` bytes of `infname` to card address 0.
// Results as test_dma below.
int dma_to_device(const char* devname, const char* infname, uint64_t size);

// Reads `size` bytes of `infname` (when named) once, then writes them `count`
// times to `devname` at card address `addr`, timing each write, and appends
// what went through to `ofname` (when named). Prints the bandwidth line when
// every transfer went through in full.
// `aperture` must be 0 and `offset` (the data's page offset in the buffer)
// at most 4096, else -22.
// 0; -5 after an underflow or a short input or output file; -22 when a node
// or file cannot be opened; -12 when the buffer cannot be allocated; or the
// negative result of a failed transfer.
int test_dma(const char* devname, uint64_t addr, uint64_t aperture, uint64_t size, uint64_t offset, uint64_t count,
             const char* infname, const char* ofname);
