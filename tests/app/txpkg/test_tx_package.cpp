// Transmit package layout word for word.

#include "nr_numerology.h"
#include "tx_package.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using cf = std::complex<float>;
using Words = std::vector<std::uint32_t>;

// Checks encodeTag against a fixed table of tag words; each failure message carries the tag, so a
// wrong entry is named directly.
TEST(EncodeTag, TagTable)
{
    const struct {
        const char* tag;
        std::uint32_t word;
    } cases[] = {
        {"PACT", 0x54434150u}, {"FRCT", 0x54435246u}, {"SFCT", 0x54434653u}, {"SLCT", 0x54434C53u},
        {"SYCT", 0x54435953u}, {"PCST", 0x54534350u}, {"HPST", 0x54535048u}, {"PACL", 0x4C434150u},
        {"FRCL", 0x4C435246u}, {"SFCL", 0x4C434653u}, {"SLCL", 0x4C434C53u}, {"SYCL", 0x4C435953u},
        {"PIST", 0x54534950u}, {"LPST", 0x5453504Cu}, {"PRCL", 0x4C435250u}, {"PRTX", 0x58545250u},
        {"PRRX", 0x58525250u}, {"CLCL", 0x4C434C43u}, {"CLTX", 0x58544C43u}, {"CLRX", 0x58524C43u},
        {"DATA", 0x41544144u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NRNumerology::encodeTag(c.tag), c.word) << c.tag;
}

TEST(Symbol, RecordsAppendAndTagsSitAtTheirOffsets)
{
    NRNumerology::Symbol symbol;
    // The sentinel word shows that write appends after what the vector already holds; the 5000
    // words after it are one symbol, sliced into s so that offsets count from the symbol's start.
    Words out{0xDEADBEEFu};  // write appends, never clears
    symbol.write(out, NRNumerology::Count());
    ASSERT_EQ(out.size(), 5001u);
    const Words s(out.begin() + 1, out.end());
    const struct {
        std::size_t offset;
        const char* tag;
    } tags[] = {{16, "PACL"}, {80, "FRCL"}, {112, "SFCL"}, {144, "SLCL"}, {208, "SYCL"},
                {272, "PCST"}, {304, "PIST"}, {336, "HPST"}, {368, "LPST"}, {400, "PRCL"},
                {432, "PRTX"}, {564, "PRRX"}, {696, "CLCL"}, {728, "CLTX"}, {748, "CLRX"},
                {880, "DATA"}};
    // Counting every nonzero word catches stray writes that the per-tag checks would miss: exactly
    // 34 may be set, so any extra word or any tag written as zero changes the total.
    std::size_t nonZero = 0;
    for (std::uint32_t w : s)
        nonZero += w != 0;
    for (const auto& t : tags)
        EXPECT_EQ(s[t.offset], NRNumerology::encodeTag(t.tag)) << t.tag;
    // 4 header + 10 count + 16 tags + 4 trailer words and nothing else.
    EXPECT_EQ(nonZero, 34u);

    // The Count record on its own is 12 words long, with its SYCT entry at word 8 followed by the
    // values 1 and 0.
    Words count;
    NRNumerology::Count().write(count);
    EXPECT_EQ(count.size(), 12u);
    EXPECT_EQ(count[8], NRNumerology::encodeTag("SYCT"));
    EXPECT_EQ(count[9], 1u);
    EXPECT_EQ(count[10], 0u);
}

TEST(Symbol, WriteTakesTheGivenCount)
{
    NRNumerology::Symbol symbol;
    NRNumerology::Count count;
    // A non-default value shows that write takes the Count it is given: count word 3 lands at
    // symbol word 7, four header words in.
    count.words[3] = 77;
    Words out;
    symbol.write(out, count);
    EXPECT_EQ(out[4 + 3], 77u);
}

TEST(GeneratePackage, OneChannelOneFrameNoSamples)
{
    // With no samples, one channel and one frame, the package is a single 5000-word symbol: header
    // words 0 to 3, trailer words 4996 to 4999, channel 0's weight words at 436 and 568, and zeros
    // from the first sample word 884 up to 4979.
    const Words p = generate_tx_package({}, 0, 1, 1);
    ASSERT_EQ(p.size(), 5000u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[i], 0x5A5A5A5Au);
        EXPECT_EQ(p[4996 + i], 0xA5A5A5A5u);
    }
    EXPECT_EQ(p[4], 0x54434150u);
    EXPECT_EQ(p[5], 1u);
    EXPECT_EQ(p[436], 0x80000u);
    EXPECT_EQ(p[437], 0u);
    EXPECT_EQ(p[568], 0x80000u);
    EXPECT_EQ(p[880], 0x41544144u);
    for (std::size_t i = 884; i < 4980; ++i)
        ASSERT_EQ(p[i], 0u) << i;
}

TEST(GeneratePackage, SampleWords)
{
    // Three samples are given but nSamples is 2, so only two sample words are written and word 886
    // stays zero.
    const Words p = generate_tx_package({cf(1.0f, -1.0f), cf(0.5f, 0.5f), cf(-0.25f, 0.0f)}, 2, 1, 1);
    EXPECT_EQ(p[884], 0x80017FFFu);
    EXPECT_EQ(p[885], 0x40004000u);
    EXPECT_EQ(p[886], 0u);  // beyond the sample count
}

TEST(GeneratePackage, TwoChannelsInterleaveAndDifferOnlyInTheirWeights)
{
    std::vector<cf> samples(4096);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = cf(float(i % 100) / 100.0f, -float(i % 37) / 37.0f);
    const Words p = generate_tx_package(samples, 4096, 2, 1);
    ASSERT_EQ(p.size(), 10000u);
    std::vector<std::size_t> differing;
    // With two channels, symbol word w becomes the pair 2w, 2w+1, channel 0 first. The pair can
    // differ only at a weight word: 436 and 568 for channel 0, and 437 and 569 for channel 1.
    for (std::size_t w = 0; w < 5000; ++w)
        if (p[2 * w] != p[2 * w + 1])
            differing.push_back(w);
    EXPECT_EQ(differing, (std::vector<std::size_t>{436, 437, 568, 569}));
    EXPECT_EQ(p[2 * 436], 0x80000u);      // channel 0, its own weight
    EXPECT_EQ(p[2 * 437 + 1], 0x80000u);  // channel 1, its own weight
    EXPECT_EQ(p[2 * 884 + 1], p[2 * 884]);
}

// Every channel's symbol, taken back out of the interleaving, is the
// one-channel symbol with the weights moved to that channel's own: up to the
// widest package, whose last channel has the last weight word.
TEST(GeneratePackage, EachChannelIsTheOneChannelSymbolWithItsOwnWeights)
{
    std::vector<cf> samples(300);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = cf(float(i % 13) / 13.0f, float(i % 7) / -7.0f);
    Words common = generate_tx_package(samples, 300, 1, 1);
    ASSERT_EQ(common.size(), 5000u);
    common[NRNumerology::kTxWeightOffset] = 0;
    common[NRNumerology::kRxWeightOffset] = 0;
    // The counts go up to 128, where the last channel owns the last weight word. Each package has
    // two frames, so the second frame is checked as well.
    for (std::size_t n : {1u, 3u, 8u, 127u, 128u}) {
        const Words p = generate_tx_package(samples, 300, n, 2);
        ASSERT_EQ(p.size(), 2 * 5000 * n);
        for (std::size_t m = 0; m < n; ++m) {
            Words want = common;
            want[NRNumerology::kTxWeightOffset + m] = 0x80000u;
            want[NRNumerology::kRxWeightOffset + m] = 0x80000u;
            std::size_t wrong = 0;
            for (std::size_t w = 0; w < 5000; ++w)
                wrong += p[w * n + m] != want[w] || p[5000 * n + w * n + m] != want[w];
            EXPECT_EQ(wrong, 0u) << n << " channels, channel " << m;
        }
    }
}

TEST(GeneratePackage, EightChannelsLineUpWithTheStreamFrame)
{
    const Words p = generate_tx_package(std::vector<cf>(4096, cf(0.1f, 0.2f)), 4096, 8, 1);
    // Eight channels make 40000 words, or 160000 bytes. A symbol word w starts at byte w*4*8:
    // 880*32 = 28160 for the data tag, 884*32 = 28288 for the first sample (the same for channels
    // 0 and 7), and 4996*32 = 159872 for the trailer.
    ASSERT_EQ(p.size() * 4, 160000u);
    EXPECT_EQ(p[0], 0x5A5A5A5Au);          // byte 0: frame header
    EXPECT_EQ(p[28160 / 4], 0x41544144u);  // byte 28160: data header
    EXPECT_EQ(p[28288 / 4], p[28288 / 4 + 7]);
    EXPECT_EQ(p[159872 / 4], 0xA5A5A5A5u);  // byte 159872: trailer
}

TEST(GeneratePackage, FramesRepeatTheInterleavedSymbol)
{
    const Words one = generate_tx_package({cf(0.3f, 0.1f)}, 1, 3, 1);
    // The frames carry nothing of their own, so three frames are the one-frame package repeated
    // word for word.
    const Words three = generate_tx_package({cf(0.3f, 0.1f)}, 1, 3, 3);
    ASSERT_EQ(three.size(), 3 * one.size());
    for (std::size_t f = 0; f < 3; ++f)
        EXPECT_TRUE(std::equal(one.begin(), one.end(), three.begin() + static_cast<std::ptrdiff_t>(f * one.size())));
}

TEST(GeneratePackage, InvalidArguments)
{
    const std::vector<cf> samples(5000);
    const struct {
        const char* what;
        std::size_t nSamples, nChannels, nFrames;
        const char* message;
    } cases[] = {
        {"zero channels", 10, 0, 1, "Invalid input: empty symbol or zero frames"},
        {"zero frames", 10, 1, 0, "Invalid input: empty symbol or zero frames"},
        {"over 4096 samples", 4097, 1, 1, "sample count 4097"},
        {"more than given", 10, 1, 1, nullptr},
        {"over 128 channels", 10, 129, 1, "channel count 129"},
    };
    for (const auto& c : cases) {
        // Entries with a message get 5000 samples and must name the bad value. The nullptr entry
        // gets only 9 samples while asking for 10, and any invalid_argument will do.
        const std::vector<cf> given(c.message ? samples : std::vector<cf>(9));
        try {
            generate_tx_package(given, c.nSamples, c.nChannels, c.nFrames);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const std::invalid_argument& e) {
            if (c.message) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
        }
    }
    // The limits themselves, 4096 samples and 128 channels, are accepted.
    EXPECT_NO_THROW(generate_tx_package(samples, 4096, 128, 1));
}

TEST(BuildPackage, RejectsEmptySymbolsAndZeroFrames)
{
    EXPECT_THROW(build_tx_package({}, 2), std::invalid_argument);
    EXPECT_THROW(build_tx_package({1u}, 0), std::invalid_argument);
    // build_tx_package repeats the given words once per frame, so {1, 2} over 2 frames gives {1,
    // 2, 1, 2}.
    EXPECT_EQ(build_tx_package({1u, 2u}, 2), (Words{1u, 2u, 1u, 2u}));
}

}  // namespace
