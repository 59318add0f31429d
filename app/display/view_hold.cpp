/*
 * Holds per-frame state for the views. ExtremeHold folds each trace into a pointwise running max
 * or min. PowerAverage keeps the last length_ maps in linear power and returns their mean
 * converted back to dB. Apart from ExtremeHold in Off mode, which hands back the input, both
 * return references to member vectors that the next call overwrites.
 */
#include "view_hold.h"

#include <algorithm>
#include <cmath>

void ExtremeHold::setMode(HoldMode mode)
{
    // Changing mode starts afresh, so a max hold is never continued as a min hold.
    if (mode != mode_)
        held_.clear();
    mode_ = mode;
}

const std::vector<double>& ExtremeHold::apply(const std::vector<double>& trace)
{
    if (mode_ == HoldMode::Off)
        return trace;
    // The first trace, or one of a new length, seeds the hold as it is.
    if (held_.size() != trace.size()) {
        held_ = trace;
        return held_;
    }
    // Example: held {1, 5} and trace {3, 2} give {3, 5} under Max and {1, 2} under Min.
    if (mode_ == HoldMode::Max)
        std::transform(held_.begin(), held_.end(), trace.begin(), held_.begin(),
                       [](double a, double b) { return std::max(a, b); });
    else
        std::transform(held_.begin(), held_.end(), trace.begin(), held_.begin(),
                       [](double a, double b) { return std::min(a, b); });
    return held_;
}

void PowerAverage::setLength(int frames)
{
    // Zero or negative lengths become 1. Shrinking drops the oldest maps at once.
    length_ = std::max(1, frames);
    while (static_cast<int>(linear_.size()) > length_)
        linear_.pop_front();
}

void PowerAverage::reset()
{
    linear_.clear();
}

const std::vector<double>& PowerAverage::push(const std::vector<double>& db, const std::string& source, int channel)
{
    // The average restarts when the map size differs from the last stored map, or when the source
    // or channel changes.
    if ((!linear_.empty() && db.size() != linear_.back().size()) || source != source_ || channel != channel_) {
        reset();
        source_ = source;
        channel_ = channel;
    }
    std::vector<double> power(db.size());
    // dB to linear power, for example 20 dB → 100.
    for (std::size_t i = 0; i < db.size(); ++i)
        power[i] = std::pow(10.0, db[i] / 10.0);
    linear_.push_back(std::move(power));
    while (static_cast<int>(linear_.size()) > length_)
        linear_.pop_front();

    // Summed afresh each time: a running sum would drift by rounding over a
    // session, and N maps of 32768 cells are cheap next to drawing one.
    meanDb_.assign(db.size(), 0.0);
    for (const std::vector<double>& m : linear_)
        for (std::size_t i = 0; i < m.size(); ++i)
            meanDb_[i] += m[i];
    const double n = static_cast<double>(linear_.size());
    for (double& v : meanDb_)
        v = 10.0 * std::log10(v / n);
    return meanDb_;
}
