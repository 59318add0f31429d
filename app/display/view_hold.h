#pragma once
// What the views keep from frame to frame: max and min hold of a trace, and
// the average of the last N range-Doppler maps. Qt-free.

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

enum class HoldMode { Off, Max, Min };

// Per point, the largest (or smallest) value of the traces seen since the
// last reset. A trace of another length starts the hold afresh: it is other
// data, and its points do not line up with the held ones.
class ExtremeHold {
public:
    void setMode(HoldMode mode);
    HoldMode mode() const { return mode_; }
    void reset() { held_.clear(); }

    // The trace to draw for the newest one: the trace itself when off.
    const std::vector<double>& apply(const std::vector<double>& trace);

private:
    HoldMode mode_ = HoldMode::Off;
    std::vector<double> held_;
};

// The mean in linear power of the last N maps given in dB, back in dB. The
// operator sees a steadier noise floor; averaging the dB values instead
// would bias it low. Maps of another size or from another source or channel
// start the average afresh.
class PowerAverage {
public:
    // 1 is no averaging.
    void setLength(int frames);
    int length() const { return length_; }
    void reset();

    const std::vector<double>& push(const std::vector<double>& db, const std::string& source, int channel);

private:
    int length_ = 1;
    std::deque<std::vector<double> > linear_;
    std::vector<double> meanDb_;
    std::string source_;
    int channel_ = 0;
};
