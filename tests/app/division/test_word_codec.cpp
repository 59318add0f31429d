// Packing channels into marked words and decoding them back.

#include "word_codec.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using cf = std::complex<float>;
using Matrix = std::vector<std::vector<cf>>;
constexpr std::uint32_t kMarkerWord = 0x606060FEu;

Matrix ramp(std::size_t channels, std::size_t samples)
{
    // Values inside [-1, 1] that differ by channel and by sample, so a swapped channel or sample
    // shows up.
    Matrix m(channels, std::vector<cf>(samples));
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < samples; ++i)
            m[c][i] = cf(std::sin(0.001f * float(i * (c + 1))), std::cos(0.0007f * float(i + c)));
    return m;
}

TEST(PackData, EightChannelsOfTenThousandSamplesGiveTwoBlocks)
{
    // At 4096 samples per block, 10000 samples make two whole blocks (8192), and the 1808 left
    // over are dropped. Each block is 32 marker words plus 4096 × 8 data words, 32800 words.
    const auto words = pack_data(ramp(8, 10000), kMarkerWord, 4096, 8);
    ASSERT_EQ(words.size(), 2u * 32800u);
    for (std::size_t b = 0; b < 2; ++b) {
        for (std::size_t i = 0; i < 32; ++i)
            EXPECT_EQ(words[b * 32800 + i], kMarkerWord);
        // Word 32 is the first data word, so the header is exactly 32 words long.
        EXPECT_NE(words[b * 32800 + 32], kMarkerWord);
    }
}

TEST(PackData, SampleWordTable)
{
    const struct {
        cf sample;
        std::uint32_t word;
    } cases[] = {
        {{1.0f, 0.0f}, 0x00007FFFu},  {{-1.0f, 0.0f}, 0x00008001u}, {{0.0f, 1.0f}, 0x7FFF0000u},
        {{1.0f, -1.0f}, 0x80017FFFu}, {{0.5f, 0.5f}, 0x40004000u},  {{0.0f, 0.0f}, 0u},
    };
    for (const auto& c : cases) {
        // One channel of one sample with marker 0: 32 header words plus one data word.
        const auto words = pack_data(Matrix{{c.sample}}, 0u, 1, 1);
        ASSERT_EQ(words.size(), 33u);
        EXPECT_EQ(words[32], c.word) << c.sample;
    }
}

TEST(PackData, RefusesMismatchedShapes)
{
    ::testing::internal::CaptureStderr();
    // Eight channels are required but seven are given, so the result is empty and the message
    // appears on standard error.
    EXPECT_TRUE(pack_data(ramp(7, 4096), kMarkerWord, 4096, 8).empty());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("通道数量不一致！"), std::string::npos);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(pack_data(ramp(8, 4096), kMarkerWord, 0, 8).empty());
    EXPECT_TRUE(pack_data(Matrix{}, kMarkerWord, 4096, 0).empty());
    ::testing::internal::GetCapturedStderr();
}

TEST(PackData, TheShortestChannelBoundsTheBlocks)
{
    Matrix m = ramp(8, 8192);
    m[5].resize(5000);
    // Channel 5 holds 5000 samples, enough for one block of 4096, so every channel stops there: 32
    // + 32768 words.
    EXPECT_EQ(pack_data(m, kMarkerWord, 4096, 8).size(), 32u + 4096u * 8u);
}

TEST(WordExtract, PackThenExtractGivesTheChannelsBack)
{
    const Matrix m = ramp(8, 10000);
    const auto words = pack_data(m, kMarkerWord, 4096, 8);
    const QVector<unsigned int> qwords(words.begin(), words.end());
    const auto back = extract_data(qwords, kMarkerWord, 2, 4096, 8);
    ASSERT_EQ(back.size(), 8);
    for (int c = 0; c < 8; ++c) {
        ASSERT_EQ(back[c].size(), 8192);
        for (int i = 0; i < 8192; ++i) {
            // Extracted values stay on the 32767 scale. The tolerance is half a quantization step
            // plus a little float error.
            EXPECT_NEAR(back[c][i].real() / 32767.0f, m[c][i].real(), 0.5f / 32767.0f + 1e-7f);
            EXPECT_NEAR(back[c][i].imag() / 32767.0f, m[c][i].imag(), 0.5f / 32767.0f + 1e-7f);
        }
    }
}

TEST(WordExtract, StopsAtTheBlockCountAndAtAShortBlock)
{
    const auto words = pack_data(ramp(2, 300), kMarkerWord, 100, 2);
    QVector<unsigned int> qwords(words.begin(), words.end());
    // 300 samples at 100 per block make three blocks; asking for two gives 200 samples per
    // channel.
    EXPECT_EQ(extract_data(qwords, kMarkerWord, 2, 100, 2)[0].size(), 200);

    // Dropping the last word leaves the third block short. Asking for five then gives the two
    // whole blocks plus the message.
    qwords.resize(qwords.size() - 1);
    ::testing::internal::CaptureStderr();
    const auto cut = extract_data(qwords, kMarkerWord, 5, 100, 2);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("剩余数据不足，停止提取。"),
              std::string::npos);
    EXPECT_EQ(cut[1].size(), 200);
}

TEST(WordExtract, StrayMarkerWindowsCountTowardsTheNextBlock)
{
    // One 8-word window before a header of 24 marker words: four matches.
    QVector<unsigned int> words(8, kMarkerWord);
    words << 1u;
    for (int i = 0; i < 24; ++i)
        words << kMarkerWord;
    words << 0x00020001u << 0x00040003u;
    // One sample per block and two channels make the data two words. 0x00020001 gives cf(1, 2),
    // with the real part taken from the low half.
    const auto got = extract_data(words, kMarkerWord, 1, 1, 2);
    ASSERT_EQ(got[0].size(), 1);
    EXPECT_EQ(got[0][0], cf(1, 2));
    EXPECT_EQ(got[1][0], cf(3, 4));
}

TEST(WordExtract, DegenerateShapesGiveEmptyChannels)
{
    const QVector<unsigned int> words(64, kMarkerWord);
    // No channels gives no vectors. Zero samples per block, or empty input, still gives one empty
    // vector per channel.
    EXPECT_TRUE(extract_data(words, kMarkerWord, 1, 4, 0).isEmpty());
    EXPECT_TRUE(extract_data(words, kMarkerWord, 1, 0, 2)[0].isEmpty());
    EXPECT_TRUE(extract_data({}, kMarkerWord, 1, 4, 2)[1].isEmpty());
}

}  // namespace
