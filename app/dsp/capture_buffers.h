#pragma once
// The eight-channel capture words and the per-channel arrays they unpack
// into (about 500 MB together). They are allocated the first time the
// loader needs them, not at start-up: nothing else writes them, and memory
// that nothing has written should cost nothing.

#include <QVector>

#include <complex>

class CaptureBuffers {
public:
    // Allocates the arrays at their full sizes (zeroed) if that has not
    // happened yet. Throws std::bad_alloc like any allocation.
    void ensureAllocated();
    bool isAllocated() const { return !words.isEmpty(); }

    QVector<unsigned int> words;                            // RX_BUFFER_SIZE capture words
    QVector<QVector<double> > channelReal;                  // NUM_CHANNELS x CHANNEL_DATA_SIZE
    QVector<QVector<std::complex<float> > > channelIq;      // NUM_CHANNELS x CHANNEL_DATA_SIZE
};
