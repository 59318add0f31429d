#pragma once
// Records of one transmit symbol: 5000 little-endian 32-bit words whose
// header, data header, data and trailer fall where the stream frame has its
// own when eight channels are interleaved word by word.

#include "zelt_constants.h"

#include <cstdint>
#include <vector>

namespace NRNumerology {

using Word = std::uint32_t;
using Words = std::vector<Word>;

// The first four bytes of `tag` as a little-endian word, so that the word
// stored little-endian reads as the tag's characters.
Word encodeTag(const char* tag);

// Each record's constructor zeroes all its words, then writes its tags.
// write() appends the record's words in layout order and never clears.

struct Count {
    Word words[12];  // (tag, value) pairs: PACT, FRCT, SFCT, SLCT, SYCT, then (0, 0)
    Count();
    void write(Words& out) const;
};

struct Control {
    Word pacl[64];
    Word frcl[32];
    Word sfcl[32];
    Word slcl[64];
    Word sycl[64];
    Control();
    void write(Words& out) const;
};

struct Status {
    Word pcst[32];
    Word pist[32];
    Word hpst[32];
    Word lpst[32];
    Status();
    void write(Words& out) const;
};

struct Precoding {
    Word prcl[32];
    Word txHeader[4];
    Word txWeights[128];  // one per channel
    Word rxHeader[4];
    Word rxWeights[128];
    Precoding();
    void write(Words& out) const;
};

struct Calibration {
    Word clcl[32];
    Word txHeader[4];
    Word txValues[16];
    Word rxHeader[4];
    Word rxValues[16];
    Calibration();
    void write(Words& out) const;
};

struct Data {
    Word header[4];
    Word samples[NUM_DATASIZE_PER_SYMBOL];
    Data();
    void write(Words& out) const;
};

struct Symbol {
    Word header[4];
    Count count;
    Control control;
    Status status;
    Precoding precoding;
    Calibration calibration;
    Word reserved[112];
    Data data;
    Word zero[16];
    Word trailer[4];
    Symbol();
    // Takes `c` as its counter block, then appends all 5000 words.
    void write(Words& out, const Count& c);
};

// Word offsets inside a symbol, for readers of packages.
constexpr std::size_t kTxWeightOffset = 436;
constexpr std::size_t kRxWeightOffset = 568;
constexpr std::size_t kDataHeaderOffset = 880;
constexpr std::size_t kDataOffset = 884;
constexpr std::size_t kTrailerOffset = 4996;

}  // namespace NRNumerology
