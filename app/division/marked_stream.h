#pragma once
// Scanner of marked block streams: finds the markers in a byte stream and
// hands out the data block that follows every n-th match.
//
// The result is that of reading a 32-byte window, comparing it with the
// marker and then moving on by `step` bytes (1: the next window overlaps the
// last by 31 bytes, also after a block, whose last 31 bytes then open the
// next window; 32: windows follow each other), with a match counter that only
// a block resets. It is computed over a large buffer instead, so each byte is
// read from the file once and the memory used does not depend on the stream's
// length.

#include <cstdint>
#include <functional>

enum class MarkerKind {
    Zero,     // 24 bytes 0x00, 0xFE, 7 bytes 0x00
    Pattern,  // FE 60 60 60 eight times (the word 0x606060FE)
};

// The 32 bytes of a marker.
const unsigned char* marker_bytes(MarkerKind kind);

struct ScanRule {
    MarkerKind marker = MarkerKind::Pattern;
    unsigned step = 32;            // 1 or 32
    unsigned matchesPerBlock = 4;  // 1 or 4
};

// What the block consumer asks for next. NoStepBack continues right after the
// block even with a 1-byte step.
enum class BlockAction { StepBack, NoStepBack, Stop };

enum class ScanEnd {
    EndOfInput,  // fewer than 32 bytes left
    ShortBlock,  // a block was due but fewer than 131072 bytes were left
    ReadFailed,  // the input could not be read (error holds errno)
    Stopped,     // the consumer asked to stop
};

struct ScanResult {
    ScanEnd end = ScanEnd::EndOfInput;
    std::uint64_t blocks = 0;   // blocks handed out
    std::uint64_t matches = 0;  // marker matches seen
    int error = 0;
};

using BlockFn = std::function<BlockAction(const unsigned char* block)>;
// Bytes of the input consumed so far and the input's size (0 if unknown).
using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Scans the descriptor from its current position to its end. `onBlock`
// receives a pointer to BLOCK_SIZE bytes, valid during the call. Does not
// print; the callers word their own messages.
ScanResult scan_marked_stream(int fd, const ScanRule& rule, const BlockFn& onBlock,
                              const ProgressFn& progress = {});
