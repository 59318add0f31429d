/*
 * Builds the fixed layout of one transmit symbol from records that are plain word arrays; each
 * constructor zeroes its arrays and stamps four-character tags into their first words. Every
 * write() copies the record's bytes onto the end of the caller's vector, so the struct layout is
 * the output layout, and the static_asserts pin each record's size. Symbol::write adopts the
 * caller's Count, then appends all its parts in declaration order:
 * 4+12+256+128+296+72+112+4100+16+4 = 5000 words. This puts the tx weights at word 436, data at
 * 884 and the trailer at 4996.
 */
#include "nr_numerology.h"

#include <cstring>
#include <type_traits>

namespace NRNumerology {

namespace {

template <typename Record>
void appendWords(const Record& r, Words& out)
{
    static_assert(std::is_standard_layout<Record>::value, "records are plain word arrays");
    static_assert(sizeof(Record) % sizeof(Word) == 0, "records hold whole words");
    const std::size_t n = sizeof(Record) / sizeof(Word);
    const std::size_t at = out.size();
    out.resize(at + n);
    // The copy appends without clearing, so repeated writes build a package symbol after symbol. A
    // bytewise copy matches the word layout only because each record is standard layout and a
    // whole number of words.
    std::memcpy(out.data() + at, &r, sizeof(Record));
}

}  // namespace

static_assert(sizeof(Count) == 12 * 4, "Count is 12 words");
static_assert(sizeof(Control) == 256 * 4, "Control is 256 words");
static_assert(sizeof(Status) == 128 * 4, "Status is 128 words");
static_assert(sizeof(Precoding) == 296 * 4, "Precoding is 296 words");
static_assert(sizeof(Calibration) == 72 * 4, "Calibration is 72 words");
static_assert(sizeof(Data) == 4100 * 4, "Data is 4100 words");
static_assert(sizeof(Symbol) == NUM_POINTS_PER_SYMBOL * 4, "a symbol is 5000 words");

Word encodeTag(const char* tag)
{
    const auto* b = reinterpret_cast<const unsigned char*>(tag);
    // Needs at least four readable bytes at tag. "DATA" puts 'D' in the lowest byte, so the word
    // stored little-endian spells the tag in byte order.
    return Word(b[0]) | Word(b[1]) << 8 | Word(b[2]) << 16 | Word(b[3]) << 24;
}

Count::Count() : words{}
{
    const char* tags[] = {"PACT", "FRCT", "SFCT", "SLCT", "SYCT"};
    // Five (tag, counter) pairs fill words 0 to 9, each counter starting at 1; words 10 and 11
    // stay 0.
    for (int i = 0; i < 5; ++i) {
        words[2 * i] = encodeTag(tags[i]);
        words[2 * i + 1] = 1;
    }
}
void Count::write(Words& out) const { appendWords(*this, out); }

Control::Control() : pacl{}, frcl{}, sfcl{}, slcl{}, sycl{}
{
    pacl[0] = encodeTag("PACL");
    frcl[0] = encodeTag("FRCL");
    sfcl[0] = encodeTag("SFCL");
    slcl[0] = encodeTag("SLCL");
    sycl[0] = encodeTag("SYCL");
}
void Control::write(Words& out) const { appendWords(*this, out); }

Status::Status() : pcst{}, pist{}, hpst{}, lpst{}
{
    pcst[0] = encodeTag("PCST");
    pist[0] = encodeTag("PIST");
    hpst[0] = encodeTag("HPST");
    lpst[0] = encodeTag("LPST");
}
void Status::write(Words& out) const { appendWords(*this, out); }

Precoding::Precoding() : prcl{}, txHeader{}, txWeights{}, rxHeader{}, rxWeights{}
{
    prcl[0] = encodeTag("PRCL");
    txHeader[0] = encodeTag("PRTX");
    rxHeader[0] = encodeTag("PRRX");
}
void Precoding::write(Words& out) const { appendWords(*this, out); }

Calibration::Calibration() : clcl{}, txHeader{}, txValues{}, rxHeader{}, rxValues{}
{
    clcl[0] = encodeTag("CLCL");
    txHeader[0] = encodeTag("CLTX");
    rxHeader[0] = encodeTag("CLRX");
}
void Calibration::write(Words& out) const { appendWords(*this, out); }

Data::Data() : header{}, samples{} { header[0] = encodeTag("DATA"); }
void Data::write(Words& out) const { appendWords(*this, out); }

Symbol::Symbol() : header{}, reserved{}, zero{}, trailer{}
{
    for (Word& w : header)
        w = 0x5A5A5A5Au;
    for (Word& w : trailer)
        w = 0xA5A5A5A5u;
}

void Symbol::write(Words& out, const Count& c)
{
    // The counter block is copied into the member before the byte copy, which is why write is not
    // const; the Symbol keeps this count afterwards.
    count = c;
    appendWords(*this, out);
}

}  // namespace NRNumerology
