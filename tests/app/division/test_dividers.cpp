// The dividers on small recordings: names, folders, counting and messages.

#include "dividers.h"
#include "stream_builder.h"

#include <fstream>
#include <sstream>

using namespace divtest;

namespace {

// Unlike the channel fixture, run returns each call's captured stdout and stderr, so one test can
// compare the messages of several calls. count also finds overlapping hits because each search
// restarts one byte after the last hit.
class Dividers : public WorkDir {
protected:
    struct Output {
        std::string out, err;
    };
    template <typename F>
    Output run(F&& f)
    {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        f();
        Output o;
        o.out = ::testing::internal::GetCapturedStdout();
        o.err = ::testing::internal::GetCapturedStderr();
        return o;
    }
    static bool has(const std::string& text, const std::string& what)
    {
        return text.find(what) != std::string::npos;
    }
    static int count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

// Four 32-byte markers, 128 bytes in all, then the block: exactly the count that the every-fourth
// dividers need for one block.
Bytes fourMarkersThenBlock(const Bytes& marker, const Bytes& b)
{
    Bytes s;
    append(s, marker, 4);
    append(s, b);
    return s;
}

TEST_F(Dividers, FourZeroMarkersThenABlockGiveOneBlockWithTheEveryFourthDividers)
{
    const Bytes b = block(7);
    writeFile("rec.bin", fourMarkersThenBlock(zeroMarker(), b));
    mkdir(root() + "/testData");

    // extract_data writes to ../testData, which from root/work is root/testData, numbering its
    // outputs from 0, so one block yields only output_0.
    const Output fileForm = run([] { extract_data("rec.bin"); });
    EXPECT_TRUE(readFile(root() + "/testData/output_0.bin") == b);
    EXPECT_FALSE(exists(root() + "/testData/output_1.bin"));
    EXPECT_TRUE(has(fileForm.out, "数据提取完成！"));

    std::ostringstream stream;
    // extract_data_from_file sends the block's bytes to the stream instead of a file and prints
    // one message per block.
    const Output fromFile = run([&] { extract_data_from_file("rec.bin", stream); });
    EXPECT_EQ(stream.str(), std::string(b.begin(), b.end()));
    EXPECT_EQ(count(fromFile.out, "数据块提取并写入 Result.bin。"), 1);
}

TEST_F(Dividers, Extract0220TakesTheBlockAfterTheFirstMarker)
{
    Bytes s = fourMarkersThenBlock(zeroMarker(), block(7));
    writeFile("rec.bin", s);
    const Output o = run([] { extract_data_0220("rec.bin", 5); });
    // The block starts right after the first marker, at byte 32. The expected bytes are therefore
    // the other three markers, 96 bytes, followed by the first 130976 bytes of block 7; the number
    // 5 only names output_5.bin.
    const Bytes expected(s.begin() + 32, s.begin() + 32 + static_cast<std::ptrdiff_t>(kBlock));
    EXPECT_TRUE(readFile("output_5.bin") == expected);
    EXPECT_TRUE(has(o.out, "文件 rec.bin 提取完成，已提取 1 个数据块。")) << o.out;
}

TEST_F(Dividers, AShortLastBlockIsReportedAndNotWritten)
{
    Bytes s;
    append(s, fourMarkersThenBlock(zeroMarker(), block(1)));
    append(s, fourMarkersThenBlock(zeroMarker(), block(2)));
    Bytes cut = fourMarkersThenBlock(zeroMarker(), block(3));
    // Dropping one byte leaves the third block 131071 bytes long after its markers, so two blocks
    // are written and the third is skipped.
    cut.resize(cut.size() - 1);
    append(s, cut);
    writeFile("rec.bin", s);
    mkdir(root() + "/testData");

    const Output fileForm = run([] { extract_data("rec.bin"); });
    EXPECT_TRUE(exists(root() + "/testData/output_1.bin"));
    EXPECT_FALSE(exists(root() + "/testData/output_2.bin"));
    // The two forms word the skip message differently, one with spaces around 4096, so each is
    // checked against its own text.
    EXPECT_TRUE(has(fileForm.err, "文件结尾，数据不足4096个数据点，跳过。"));

    std::ostringstream stream;
    const Output fromFile = run([&] { extract_data_from_file("rec.bin", stream); });
    // Two whole blocks reach the stream, 2 × 131072 bytes.
    EXPECT_EQ(stream.str().size(), 2 * kBlock);
    EXPECT_TRUE(has(fromFile.err, "文件结尾，数据不足 4096 个数据点，跳过。"));
}

TEST_F(Dividers, WithThe32ByteStepAMarkerOffTheGridIsNotSeen)
{
    // The 16 filler bytes put the markers at 16, 48, 80 and 112, so every window on the 32-byte
    // grid straddles two markers and none matches.
    Bytes s = filler(16);
    append(s, fourMarkersThenBlock(zeroMarker(), block(1)));
    writeFile("rec.bin", s);
    mkdir(root() + "/testData");

    std::ostringstream stream;
    run([&] { extract_data_from_file("rec.bin", stream); });
    EXPECT_TRUE(stream.str().empty());
    run([] { extract_data("rec.bin"); });  // the 1-byte step finds it
    EXPECT_TRUE(exists(root() + "/testData/output_0.bin"));
}

// The counter is reset only by a block: a stray marker after block 1 makes
// three markers enough for block 2.
TEST_F(Dividers, StrayMatchesBetweenBlocksCountTowardsTheNextBlock)
{
    const Bytes b1 = block(1), b2 = block(2);
    for (const bool pattern : {false, true}) {
        const Bytes m = pattern ? patternMarker() : zeroMarker();
        // One stray marker after block 1, then 32 filler bytes that cannot match, then three
        // markers: the stray one plus three make four, so block 2 is taken.
        Bytes s = fourMarkersThenBlock(m, b1);
        append(s, m);
        append(s, filler(32));
        append(s, m, 3);
        append(s, b2);
        Bytes expected = b1;
        append(expected, b2);
        if (pattern) {
            mkdir("data");
            writeFile("data/data_3_x.bin", s);
            // extract_data_super reads from data/ and names the result from the number between the
            // first two underscores, here Result_3.bin under Result_Div_r.
            run([] { extract_data_super("data_3_x.bin"); });
            EXPECT_TRUE(readFile("Result_Div_r/Result_3.bin") == expected);
        } else {
            writeFile("rec.bin", s);
            std::ostringstream stream;
            run([&] { extract_data_from_file("rec.bin", stream); });
            EXPECT_EQ(stream.str(), std::string(expected.begin(), expected.end()));
        }
    }
}

TEST_F(Dividers, StrictNumberFieldDecidesTheResultName)
{
    mkdir("data");
    const Bytes s = fourMarkersThenBlock(patternMarker(), block(4));
    writeFile("data/data__x.bin", s);
    writeFile("data/data_1a_x.bin", s);
    writeFile("data/nounderscore.bin", s);
    writeFile("data/data_only.bin", s);

    // An empty number field is accepted and gives Result_.bin, and the note about creating the
    // folder goes to stderr.
    const Output empty = run([] { extract_data_super("data__x.bin"); });
    EXPECT_TRUE(readFile("Result_Div_r/Result_.bin") == block(4));
    EXPECT_TRUE(has(empty.err, "Creat Result_Div_r OK "));
    EXPECT_TRUE(has(empty.out, "数据块提取并写入 Result_.bin"));
    EXPECT_TRUE(has(empty.out, "数据提取完成！已保存为 Result.bin"));

    const struct {
        const char* name;
        const char* message;
    } refused[] = {
        {"data_1a_x.bin", "文件名中的第一个数字不是有效的数字: 1a"},
        {"nounderscore.bin", "文件名格式不正确，未找到第一个下划线。"},
        {"data_only.bin", "文件名格式不正确，未找到第二个下划线。"},
        {"data_9_missing.bin", "无法打开输入文件: data_9_missing.bin"},
    };
    // Each refused name must leave stdout empty and give its own reason on stderr.
    // data_9_missing.bin passes the name checks and fails only when it is opened.
    for (const auto& c : refused) {
        const Output o = run([&] { extract_data_super(c.name); });
        EXPECT_TRUE(has(o.err, c.message)) << c.name << ": " << o.err;
        EXPECT_TRUE(o.out.empty()) << c.name;
    }
}

TEST_F(Dividers, ProcOneReadsTheParentDataFolderAndEmptiesTheResultFolderFirst)
{
    mkdir(root() + "/data");
    writeFile(root() + "/data/data_2_a.bin", fourMarkersThenBlock(patternMarker(), block(2)));
    mkdir("Result_Div_r");
    writeFile("Result_Div_r/Result_old.bin", block(9));

    // proc_one reads root/data, the data folder of the parent, and first empties Result_Div_r, so
    // the old result is gone.
    run([] { proc_one("data_2_a.bin"); });
    EXPECT_FALSE(exists("Result_Div_r/Result_old.bin"));
    EXPECT_TRUE(readFile("Result_Div_r/Result_2.bin") == block(2));
}

TEST_F(Dividers, ProcessFilesDividesEveryRecordingInNumberOrder)
{
    mkdir("data");
    for (int n : {10, 2, 1})
        writeFile("data/data_" + std::to_string(n) + "_t.bin",
                  fourMarkersThenBlock(patternMarker(), block(static_cast<unsigned>(n))));
    writeFile("data/other_5_t.bin", fourMarkersThenBlock(patternMarker(), block(5)));

    // Files are taken in the order 1, 2, 10 by their number, not as text, and other_5_t.bin lacks
    // the data prefix and yields no result.
    const Output o = run([] { process_files(); });
    const std::size_t p1 = o.out.find("filename is data_1_t.bin");
    const std::size_t p2 = o.out.find("filename is data_2_t.bin");
    const std::size_t p10 = o.out.find("filename is data_10_t.bin");
    ASSERT_NE(p10, std::string::npos) << o.out;
    EXPECT_LT(p1, p2);
    EXPECT_LT(p2, p10);
    EXPECT_TRUE(readFile("Result_Div_r/Result_10.bin") == block(10));
    EXPECT_FALSE(exists("Result_Div_r/Result_5.bin"));
    EXPECT_TRUE(has(o.out, "所有文件处理完成！"));
}

TEST_F(Dividers, FolderDivisionConcatenatesInNumberOrder)
{
    mkdir("rec");
    writeFile("rec/data_2_x.bin", fourMarkersThenBlock(zeroMarker(), block(2)));
    writeFile("rec/data_1_x.bin", fourMarkersThenBlock(zeroMarker(), block(1)));
    writeFile("rec/data_x.bin", fourMarkersThenBlock(zeroMarker(), block(0)));  // no number: first
    writeFile("rec/data_3_x.dat", fourMarkersThenBlock(zeroMarker(), block(3)));

    // Only .bin files are read: data_3_x.dat is skipped, data_x.bin has no number and comes first,
    // and the three blocks are joined into root/Result_Div/Result.bin.
    const Output o = run([] { extract_data_from_folder("rec"); });
    Bytes expected = block(0);
    append(expected, block(1));
    append(expected, block(2));
    EXPECT_TRUE(readFile(root() + "/Result_Div/Result.bin") == expected);
    EXPECT_TRUE(has(o.err, "Creat OK "));
    EXPECT_EQ(count(o.out, "正在处理文件: "), 3);
    EXPECT_TRUE(has(o.out, "数据提取完成！已保存为 Result.bin"));
}

TEST_F(Dividers, AMissingFolderIsReportedAndNothingIsCreated)
{
    // A missing folder stops the call before ../Result_Div is made.
    const Output folder = run([] { extract_data_from_folder("nowhere"); });
    EXPECT_TRUE(has(folder.err, "无法打开文件夹: nowhere"));
    EXPECT_FALSE(exists(root() + "/Result_Div"));

    // process_files looks for data in the working directory, which this test never creates.
    const Output files = run([] { process_files(); });
    EXPECT_TRUE(has(files.err, "无法打开文件夹: data"));
    EXPECT_FALSE(has(files.out, "所有文件处理完成！"));
}

TEST_F(Dividers, UnopenableInputsAndOutputsAreReported)
{
    const Output missing = run([] { extract_data("absent.bin"); });
    EXPECT_TRUE(has(missing.err, "无法打开输入文件: absent.bin"));
    EXPECT_FALSE(has(missing.out, "数据提取完成！"));

    const Output missing0220 = run([] { extract_data_0220("absent.bin", 1); });
    EXPECT_TRUE(has(missing0220.err, "无法打开输入文件: absent.bin"));
    // The 0220 form makes no output file when its input cannot be opened.
    EXPECT_FALSE(exists("output_1.bin"));

    // No ../testData: every block is reported, scanning goes on after it.
    Bytes s = fourMarkersThenBlock(zeroMarker(), block(1));
    append(s, fourMarkersThenBlock(zeroMarker(), block(2)));
    writeFile("rec.bin", s);
    const Output noFolder = run([] { extract_data("rec.bin"); });
    // Each of the two blocks reports its failed output, numbered 0 and 1, so the numbering goes on
    // even when a write fails.
    EXPECT_EQ(count(noFolder.err, "无法创建输出文件: ../testData/output_"), 2);
    EXPECT_TRUE(has(noFolder.err, "../testData/output_1.bin"));
}

}  // namespace
