// Channel extraction and merging of numbered files.

#include "channel_extract.h"
#include "merge.h"
#include "stream_builder.h"

#include <sstream>

using namespace divtest;

namespace {

// Wraps each call in gtest's stdout and stderr capture and keeps both texts until the next run, so
// a test checks the messages of its latest call only.
class ChannelsAndMerge : public WorkDir {
protected:
    std::string err_, out_;
    template <typename F>
    void run(F&& f)
    {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        f();
        out_ = ::testing::internal::GetCapturedStdout();
        err_ = ::testing::internal::GetCapturedStderr();
    }
    bool errHas(const std::string& s) const { return err_.find(s) != std::string::npos; }
    bool outHas(const std::string& s) const { return out_.find(s) != std::string::npos; }
};

// Word of record r, channel c: distinct for every position.
Bytes records(unsigned n, unsigned tag, std::size_t extra = 0)
{
    // Each record is eight 4-byte words, 32 bytes in all. The extra bytes of 0xEE form a trailing
    // partial record, so records(3, 1, 17) is 96 + 17 = 113 bytes.
    Bytes b;
    for (unsigned r = 0; r < n; ++r)
        for (unsigned c = 0; c < 8; ++c)
            b.insert(b.end(), {static_cast<unsigned char>(c), static_cast<unsigned char>(r),
                               static_cast<unsigned char>(r >> 8), static_cast<unsigned char>(tag)});
    b.insert(b.end(), extra, 0xEE);
    return b;
}

Bytes channelOf(const Bytes& recs, unsigned c)
{
    Bytes out;
    // Expected extraction: the word at offset 4c of each whole record, so channel 3 takes bytes 12
    // to 15 of every 32, and a trailing partial record adds nothing.
    for (std::size_t r = 0; r + 32 <= recs.size(); r += 32)
        out.insert(out.end(), recs.begin() + static_cast<std::ptrdiff_t>(r + 4 * c),
                   recs.begin() + static_cast<std::ptrdiff_t>(r + 4 * c + 4));
    return out;
}

TEST_F(ChannelsAndMerge, ExtractChannelTakesFourBytesOfEveryRecord)
{
    mkdir("Result_Div_r");
    // 20000 × 32 = 640000 bytes of input.
    const Bytes recs = records(20000, 1);  // several read chunks
    writeFile("Result_Div_r/Result_1.bin", recs);
    for (int c : {0, 3, 7}) {
        // The input name is given bare but the file sits under Result_Div_r, so extract_channel
        // looks there, while the output lands in the working directory.
        run([&] { extract_channel("Result_1.bin", "ch.bin", c); });
        EXPECT_TRUE(readFile("ch.bin") == channelOf(recs, static_cast<unsigned>(c))) << c;
        EXPECT_TRUE(outHas("通道 " + std::to_string(c) + " 数据提取完成，已存入 ch.bin"));
    }
}

TEST_F(ChannelsAndMerge, AChannelOutsideZeroToSevenIsRefusedAndCreatesNoFile)
{
    mkdir("Result_Div_r");
    writeFile("Result_Div_r/Result_1.bin", records(4, 1));
    // Both sides of the range are refused, and the refusal comes before any output file is made.
    for (int c : {8, -1}) {
        run([&] { extract_channel("Result_1.bin", "ch.bin", c); });
        EXPECT_TRUE(errHas("错误：通道编号必须在 0-7 之间！"));
        EXPECT_FALSE(exists("ch.bin"));
    }
}

TEST_F(ChannelsAndMerge, ATrailingPartialRecordIsDroppedAndReported)
{
    mkdir("Result_Div_r");
    const Bytes recs = records(3, 1, 17);
    writeFile("Result_Div_r/Result_1.bin", recs);
    run([] { extract_channel("Result_1.bin", "ch.bin", 2); });
    // Three whole records give 3 × 4 = 12 bytes, and the 17 bytes left over are named in the error
    // text.
    EXPECT_EQ(readFile("ch.bin").size(), 12u);
    EXPECT_TRUE(errHas("17 字节")) << err_;
}

TEST_F(ChannelsAndMerge, MissingInputIsReported)
{
    mkdir("Result_Div_r");
    run([] { extract_channel("Result_9.bin", "ch.bin", 1); });
    EXPECT_TRUE(errHas("无法打开输入文件: Result_9.bin"));
    EXPECT_FALSE(exists("ch.bin"));
}

TEST_F(ChannelsAndMerge, ExtractChannelDataNumbersOutputsInResultOrder)
{
    mkdir("Result_Div_r");
    writeFile("Result_Div_r/Result_10.bin", records(5, 10));
    writeFile("Result_Div_r/Result_2.bin", records(5, 2));
    writeFile("Result_Div_r/Other_1.bin", records(5, 1));
    mkdir("Result_Div");
    writeFile("Result_Div/stale.bin", records(1, 0));

    // Result_2 and Result_10 are taken in numeric order and renumbered from 0, and Other_1 is not
    // used, so no third output exists. The stale file shows that Result_Div is emptied first.
    run([] { extract_channel_data(QStringLiteral("3")); });
    EXPECT_TRUE(outHas("Channel is 3"));
    EXPECT_FALSE(exists("Result_Div/stale.bin"));
    EXPECT_TRUE(readFile("Result_Div/Result_0_channel_3.bin") == channelOf(records(5, 2), 3));
    EXPECT_TRUE(readFile("Result_Div/Result_1_channel_3.bin") == channelOf(records(5, 10), 3));
    EXPECT_FALSE(exists("Result_Div/Result_2_channel_3.bin"));

    // A non-numeric channel prints Failed and leaves the outputs of the previous call in place.
    run([] { extract_channel_data(QStringLiteral("x")); });
    EXPECT_TRUE(outHas("Failed"));
    EXPECT_TRUE(exists("Result_Div/Result_0_channel_0.bin"));
}

TEST_F(ChannelsAndMerge, AChannelOutOfRangeKeepsTheLastResults)
{
    mkdir("Result_Div_r");
    writeFile("Result_Div_r/Result_1.bin", records(5, 1));
    mkdir("Result_Div");
    writeFile("Result_Div/Result_0_channel_1.bin", records(1, 0));
    // The range check comes before Result_Div is emptied, so the earlier result survives.
    run([] { extract_channel_data(QStringLiteral("9")); });
    EXPECT_TRUE(errHas("错误：通道编号必须在 0-7 之间！"));
    EXPECT_TRUE(exists("Result_Div/Result_0_channel_1.bin"));
}

TEST_F(ChannelsAndMerge, ExtractChannelDataWithoutItsFolderIsReported)
{
    // With no Result_Div_r, the call stops before making Result_Div.
    run([] { extract_channel_data(QStringLiteral("1")); });
    EXPECT_TRUE(errHas("无法打开文件夹: Result_Div_r"));
    EXPECT_FALSE(exists("Result_Div"));
}

TEST_F(ChannelsAndMerge, MergeConcatenatesInKeyOrder)
{
    mkdir("parts");
    writeFile("parts/output_10.bin", Bytes(5000, 10));
    writeFile("parts/output_2.bin", Bytes(4096, 2));
    writeFile("parts/output_1.bin", Bytes(1, 1));
    writeFile("parts/output_x.bin", Bytes(3, 0xAA));  // not a number: first
    writeFile("parts/input_0.bin", Bytes(3, 0xBB));

    // Only output_ files join, ordered by the number after the prefix. output_x has no number and
    // goes first, and input_0 is left out, giving 3 + 1 + 4096 + 5000 bytes from four files.
    run([] { merge_files("parts", "merged.bin"); });
    Bytes expected(3, 0xAA);
    append(expected, Bytes(1, 1));
    append(expected, Bytes(4096, 2));
    append(expected, Bytes(5000, 10));
    EXPECT_TRUE(readFile("merged.bin") == expected);
    EXPECT_TRUE(outHas("文件合并完成，输出文件: merged.bin"));
    EXPECT_TRUE(outHas("共合并 4 个文件。"));
}

TEST_F(ChannelsAndMerge, MergeIntoItsOwnFolderSkipsTheOutput)
{
    mkdir("parts");
    writeFile("parts/output_1.bin", Bytes(10, 1));
    // Naming a new file inside the folder still merges only output_1, so the output is never read
    // back into itself.
    run([] { merge_files("parts", "parts/output_2.bin"); });
    EXPECT_EQ(readFile("parts/output_2.bin").size(), 10u);
    EXPECT_TRUE(outHas("共合并 1 个文件。"));
}

// Replacing a member with the merge would lose what it held.
TEST_F(ChannelsAndMerge, MergeIntoAnExistingMemberIsRefusedAndTheMemberKept)
{
    mkdir("parts");
    writeFile("parts/output_1.bin", Bytes(10, 1));
    writeFile("parts/output_2.bin", Bytes(5, 2));
    // output_2 is both a member and the target, so the call must refuse, keep its 5 bytes and
    // print no count.
    run([] { merge_files("parts", "parts/output_2.bin"); });
    EXPECT_TRUE(readFile("parts/output_2.bin") == Bytes(5, 2));
    EXPECT_TRUE(errHas("合并文件不能是被合并的文件: parts/output_2.bin")) << err_;
    EXPECT_FALSE(outHas("共合并")) << out_;
}

TEST_F(ChannelsAndMerge, MergeReportsMissingFolderAndUnwritableOutput)
{
    // A missing folder is reported and no merged.bin appears.
    run([] { merge_files("nowhere", "merged.bin"); });
    EXPECT_TRUE(errHas("无法打开文件夹: nowhere"));
    EXPECT_FALSE(exists("merged.bin"));

    mkdir("parts");
    // An existing but empty folder still reaches the output step, and its failure is reported with
    // the path.
    run([] { merge_files("parts", "no/such/dir/merged.bin"); });
    EXPECT_TRUE(errHas("无法创建合并文件: no/such/dir/merged.bin"));
}

}  // namespace
