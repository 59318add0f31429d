/*
 * Chooses a colour span for each frame from the current mode. It also tracks the smallest and
 * largest values seen since the view's data last changed size, source or channel.
 */
#include "colour_scale.h"

#include <algorithm>
#include <cmath>

ColourScale::ColourScale(bool decibels, double holdSpanDb) : decibels_(decibels), holdSpanDb_(holdSpanDb) {}

void ColourScale::setSettings(const ColourSettings& settings)
{
    settings_ = settings;
}

void ColourScale::reset()
{
    seen_ = false;
}

ColourSpan ColourScale::next(const double* values, std::size_t n, const std::string& source, int channel)
{
    double lo = 0.0;
    double hi = 0.0;
    // An empty frame counts as 0 to 0, which pulls a running Hold range toward zero.
    if (n > 0) {
        const auto mm = std::minmax_element(values, values + n);
        lo = *mm.first;
        hi = *mm.second;
    }
    // Hold keeps following the frames in every mode, so that switching back
    // to it shows the range of the data of now, not of before the switch.
    if (!seen_ || n != seenSize_ || source != source_ || channel != channel_) {
        seen_ = true;
        seenMin_ = lo;
        seenMax_ = hi;
        seenSize_ = n;
        source_ = source;
        channel_ = channel;
    } else {
        seenMin_ = std::min(seenMin_, lo);
        seenMax_ = std::max(seenMax_, hi);
    }

    switch (settings_.mode) {
    case ColourMode::Manual:
        return {settings_.manualLower, settings_.manualUpper};
    case ColourMode::Auto:
        if (decibels_)
            return {hi - settings_.dynamicRangeDb, hi};
        // For linear magnitudes with the default 60 dB range, a peak of 1000 gives a lower bound
        // of 1000 × 10^-3 = 1.
        return {hi * std::pow(10.0, -settings_.dynamicRangeDb / 20.0), hi};
    case ColourMode::Hold:
    default:
        if (decibels_)
            return {seenMax_ - holdSpanDb_, seenMax_};
        return {seenMin_, seenMax_};
    }
}
