#pragma once
// The boards present, as the driver library lists them; the runtime's one
// look at the hardware outside a BlockSource.

#include <string>
#include <vector>

struct BoardInfo {
    std::string label;   // "ZELT XDMA SDR (id=N)"
    std::string serial;  // "UNKNOWN" when the window was readable, else ""
    bool auroraOk = false;
};

// At most `capacity` boards, in board-index order; none when nothing answers.
std::vector<BoardInfo> enumerateBoards(std::size_t capacity);
