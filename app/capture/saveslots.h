#pragma once
// Copies a region of the card's memory into a file through the card-to-host
// DMA node.

#include <cstdint>

// Reads `length` bytes at card address `offset` into `path` (created 0600 if
// absent, resized to `length`). Returns 0, or -1 after a perror line naming
// the failed step. A short read from the card leaves the rest of the file
// zero. Blocks the calling thread for the whole transfer.
int saveslots(const char* path, std::uint64_t offset, std::uint64_t length);
