#pragma once
// The board half of the window's status poll, without widgets: the PCIe
// link check, the optical links and the temperature read from the user
// register window.

#include <QString>

#include <cstdint>
#include <optional>

struct BoardStatus {
    bool linkUp = false;   // the control node opened and mapped
    bool auroraA = false;  // optical link A reported up (register word exactly 1)
    bool auroraB = false;
    std::optional<double> temperatureC;  // empty: no reading
};

// The PCIe presence check: a silent 32-bit read of the control node's first
// register through reg_rw. 0 when the link is up, else reg_rw's result.
int checkPCIeLink();

// Presence check, then the registers 0x300, 0x400 and 0x700 through
// read_reg's kept mapping. When the link is down the mapping is released
// (and everything reads as down); when the user node was replaced it is
// mapped anew, so nothing shown is left over from a board that went away.
BoardStatus readBoardStatus();

// Degrees Celsius of the temperature register word; empty for a word the
// 16-bit sensor cannot produce (an unreadable window reads as all ones).
std::optional<double> temperatureFromWord(uint32_t word);

// "30.02 ℃", or "-- ℃" without a reading.
QString temperatureText(const std::optional<double>& celsius);
