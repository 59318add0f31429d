#pragma once
// The colour range of one colour-map view, chosen frame by frame. Qt-free.
//
//   自动 (Auto)   each frame on its own: its strongest cell down to a dynamic
//                 range (60 dB by default);
//   保持 (Hold)   the widest range seen since the view's data last changed
//                 shape or source: for maps in dB 120 dB below the strongest
//                 cell seen, for linear magnitudes the smallest to the
//                 largest seen;
//   手动 (Manual) a minimum and a maximum typed in.
//
// Hold starts afresh when the frames' source or channel changes: a recording
// played after live data (or another device) must not be drawn against the
// scale the older data left, which would show it saturated or black.

#include <cstddef>
#include <string>

enum class ColourMode { Auto, Hold, Manual };

struct ColourSpan {
    double lower = 0.0;
    double upper = 0.0;
};

struct ColourSettings {
    ColourMode mode = ColourMode::Hold;
    double dynamicRangeDb = 60.0;  // of Auto
    double manualLower = -120.0;
    double manualUpper = 0.0;
};

class ColourScale {
public:
    // decibels: the view's values are in dB; otherwise linear magnitudes,
    // whose dynamic range is taken in amplitude dB (20 lg).
    explicit ColourScale(bool decibels, double holdSpanDb = 120.0);

    void setSettings(const ColourSettings& settings);
    const ColourSettings& settings() const { return settings_; }

    // The span to draw one frame's n values with; the values come from the
    // named source and channel.
    ColourSpan next(const double* values, std::size_t n, const std::string& source, int channel);

    // Forgets what Hold has seen.
    void reset();

private:
    bool decibels_;
    double holdSpanDb_;
    ColourSettings settings_;
    bool seen_ = false;
    double seenMin_ = 0.0;
    double seenMax_ = 0.0;
    std::size_t seenSize_ = 0;
    std::string source_;
    int channel_ = 0;
};
