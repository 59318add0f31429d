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
    std::optional<std::uint32_t> framesDropped;  // the board's count of frames the host missed
    // The board went away under a stream and has not been seen anew since:
    // everything above is then off, whatever the nodes still hold.
    bool lost = false;
};

// The receive stream's frame counters as the status poll saw them.
struct FrameReport {
    bool known = false;                          // a board receiver exists
    std::uint64_t received = 0;                  // frames accepted
    std::uint64_t bad = 0;                       // frames rejected by their checks
    std::optional<std::uint32_t> dropped;        // from the board, when it answers
    std::uint64_t secondFrames = 0;              // frames of the last poll interval, good and bad
    std::uint64_t secondBad = 0;                 // bad frames of that interval
    bool tooManyBad = false;                     // the interval's bad share is over the limit
};

// Watches the bad share of the receive stream from one poll to the next
// (about a second apart). Plain arithmetic; one thread.
class FrameHealth {
public:
    // Bad frames above this share of an interval's frames are worth a warning.
    static constexpr double kBadShareLimit = 0.01;

    // The report for counters taken now. warn is set when the interval's bad
    // share is over the limit and the one before was not: one warning per
    // spell of bad frames.
    FrameReport update(std::uint64_t received, std::uint64_t bad, const std::optional<std::uint32_t>& dropped,
                       bool& warn);

private:
    bool started = false;
    std::uint64_t lastReceived = 0;
    std::uint64_t lastBad = 0;
    bool warned = false;
};

// The PCIe presence check: a silent 32-bit read of the control node's first
// register through reg_rw. 0 when the link is up, else reg_rw's result.
int checkPCIeLink();

// Presence check, then the registers 0x300, 0x400, 0x700 and 0x800 through
// read_reg's kept mapping. When the link is down the mapping is released
// (and everything reads as down); when the user node was replaced it is
// mapped anew, so nothing shown is left over from a board that went away.
BoardStatus readBoardStatus();

// Degrees Celsius of the temperature register word; empty for a word the
// 16-bit sensor cannot produce (an unreadable window reads as all ones).
std::optional<double> temperatureFromWord(uint32_t word);

// "30.02 ℃", or "-- ℃" without a reading.
QString temperatureText(const std::optional<double>& celsius);
