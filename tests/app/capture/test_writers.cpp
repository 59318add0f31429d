// The word, column and card-region writers and their file formats.

#include "column_files.h"
#include "qt_messages.h"
#include "saveslots.h"
#include "word_files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

namespace {

using Bytes = std::vector<unsigned char>;

// The stream is opened in binary mode and drained to its end, so a file that cannot be opened
// comes back as an empty vector rather than an error.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Any path that stat can resolve counts, whether it is a file or a directory.
bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Assembles four bytes least significant first. For example, bytes 44 33 22 11 give 0x11223344.
// The indexing is unchecked, so at + 3 must lie inside b.
std::uint32_t le32(const Bytes& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// The word's bits are copied into a float with memcpy rather than converted, so 0x3F800000 reads
// as 1.0f.
float f32(const Bytes& b, std::size_t at)
{
    const std::uint32_t bits = le32(b, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

class Writers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test when no temporary directory could be made.
        ASSERT_TRUE(dir_.isValid());
        // Both logs are cleared so that messages left by an earlier test cannot satisfy this
        // test's checks.
        QtMessages::debug().clear();
        QtMessages::warnings().clear();
    }
    std::string path(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }
    QString qpath(const std::string& name) const { return QString::fromStdString(path(name)); }

    QTemporaryDir dir_;
    QtMessages messages_;
};

TEST_F(Writers, SaveBufferWritesCountThenWords)
{
    // Even an empty vector writes the 4-byte count header, here a zero.
    save_buffer({}, qpath("empty.bin"));
    EXPECT_EQ(readFile(path("empty.bin")), Bytes(4, 0));

    save_buffer({0x11223344u, 0xFFFFFFFFu, 0u}, qpath("three.bin"));
    const Bytes b = readFile(path("three.bin"));
    // The size is one 4-byte count plus three 4-byte words, 16 in all.
    ASSERT_EQ(b.size(), 16u);
    EXPECT_EQ(le32(b, 0), 3u);
    EXPECT_EQ(le32(b, 4), 0x11223344u);
    EXPECT_EQ(le32(b, 8), 0xFFFFFFFFu);
    EXPECT_TRUE(QtMessages::any(QtMessages::debug(), "保存完毕，文件名:"));
    EXPECT_TRUE(QtMessages::any(QtMessages::debug(), ", 元素个数: 3"));
}

TEST_F(Writers, SaveBufferWarnsWhenTheFileCannotBeOpened)
{
    // The nested directories do not exist, so the open fails. The writer warns instead of
    // throwing, and no file appears.
    save_buffer({1u}, qpath("no/such/dir/x.bin"));
    EXPECT_TRUE(QtMessages::any(QtMessages::warnings(), "无法打开文件保存:"));
    EXPECT_FALSE(exists(path("no/such/dir/x.bin")));
}

TEST_F(Writers, SaveToBinaryFileWritesRawWordsOrThrows)
{
    save_to_binary_file({1u, 0xA0B0C0D0u}, path("raw.bin"));
    const Bytes b = readFile(path("raw.bin"));
    ASSERT_EQ(b.size(), 8u);
    EXPECT_EQ(le32(b, 0), 1u);
    EXPECT_EQ(le32(b, 4), 0xA0B0C0D0u);

    // This overwrites raw.bin and truncates it to nothing, since this writer puts no count header
    // in front.
    save_to_binary_file({}, path("raw.bin"));
    EXPECT_TRUE(readFile(path("raw.bin")).empty());

    const std::string bad = path("no/such/dir/raw.bin");
    try {
        save_to_binary_file({1u}, bad);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "无法打开文件用于写入: " + bad);
    }
}

// Element (r, c) holds r*10+c as its real part and -(r+c)/4 as its imaginary part. For example,
// (2, 5) gives 25 and -1.75. Both values are exact in float, so the comparisons can use EXPECT_EQ.
QVector<QVector<std::complex<float>>> matrix(int rows, int cols)
{
    QVector<QVector<std::complex<float>>> m(rows, QVector<std::complex<float>>(cols));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            m[r][c] = {float(r * 10 + c), -float(r + c) / 4};
    return m;
}

TEST_F(Writers, ColumnFilesHoldRowCountThenEachRowsSample)
{
    // The prefix P yields the eight files P_col0.bin through P_col7.bin.
    save_rx_matrix_as_columns(matrix(3, 8), qpath("P"));
    for (int c = 0; c < 8; ++c) {
        const Bytes b = readFile(path("P_col" + std::to_string(c) + ".bin"));
        ASSERT_EQ(b.size(), 28u) << c;
        EXPECT_EQ(le32(b, 0), 3u);
        for (int r = 0; r < 3; ++r) {
            // Row r's real part sits at 4+8r and its imaginary part at 8+8r. For r = 2, these
            // offsets are 20 and 24.
            EXPECT_EQ(f32(b, 4 + 8 * r), float(r * 10 + c));
            EXPECT_EQ(f32(b, 8 + 8 * r), -float(r + c) / 4);
        }
    }
    EXPECT_TRUE(QtMessages::any(QtMessages::debug(), "保存完毕 ->"));
}

TEST_F(Writers, MatricesNotEightColumnsWideWriteNothing)
{
    auto ragged = matrix(3, 8);
    ragged[2].resize(7);  // a short later row would be read past its end
    const struct {
        const char* what;
        QVector<QVector<std::complex<float>>> m;
    } cases[] = {{"seven", matrix(3, 7)}, {"empty", {}}, {"ragged", ragged}};
    for (const auto& c : cases) {
        // The warnings are cleared per case, so each case must raise its own warning.
        QtMessages::warnings().clear();
        save_rx_matrix_as_columns(c.m, qpath(c.what));
        EXPECT_TRUE(QtMessages::any(QtMessages::warnings(), "rx_matrix 格式错误，必须是 N行×8列！"))
            << c.what;
        // Only the first column file is checked for absence.
        EXPECT_FALSE(exists(path(std::string(c.what) + "_col0.bin"))) << c.what;
    }
}

// Points ZELT_XDMA_DIR at the temporary directory. It then writes there a 4096-byte xdma0_c2h_0
// file, which saveslots reads as the card.
class SaveSlots : public Writers {
protected:
    void SetUp() override
    {
        Writers::SetUp();
        ::setenv("ZELT_XDMA_DIR", dir_.path().toUtf8().constData(), 1);
        card_.resize(4096);
        for (std::size_t i = 0; i < card_.size(); ++i)
            card_[i] = static_cast<unsigned char>(i * 7 + 3);
        // The unnamed stream is flushed and closed at the end of this statement, before any test
        // reads the file.
        std::ofstream(path("xdma0_c2h_0"), std::ios::binary)
            .write(reinterpret_cast<const char*>(card_.data()), static_cast<std::streamsize>(card_.size()));
    }
    void TearDown() override { ::unsetenv("ZELT_XDMA_DIR"); }

    // Stdout and stderr are captured around the call so that tests can search the messages.
    int run(const std::string& file, std::uint64_t offset, std::uint64_t length)
    {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int rc = saveslots(path(file).c_str(), offset, length);
        out_ = ::testing::internal::GetCapturedStdout();
        err_ = ::testing::internal::GetCapturedStderr();
        return rc;
    }

    Bytes card_;
    std::string out_, err_;
};

TEST_F(SaveSlots, CopiesTheCardRegion)
{
    EXPECT_EQ(run("b.bin", 100, 1000), 0);
    EXPECT_EQ(readFile(path("b.bin")), Bytes(card_.begin() + 100, card_.begin() + 1100));
    EXPECT_NE(out_.find("File A has been successfully copied to File B (Linux)!"), std::string::npos);
    struct stat st;
    ASSERT_EQ(::stat(path("b.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SaveSlots, AShortReadLeavesTheRestZero)
{
    // Offset 4000 plus 200 runs past 4096, so only 96 card bytes exist. The remaining 104 bytes
    // must read as zero.
    EXPECT_EQ(run("b.bin", 4000, 200), 0);
    Bytes expected(card_.begin() + 4000, card_.end());
    expected.resize(200, 0);
    EXPECT_EQ(readFile(path("b.bin")), expected);
}

TEST_F(SaveSlots, LengthZeroLeavesAnEmptyFileAndFails)
{
    // With length zero, file B is still created but its mapping fails, so the call returns -1.
    EXPECT_EQ(run("b.bin", 0, 0), -1);
    EXPECT_TRUE(exists(path("b.bin")));
    EXPECT_TRUE(readFile(path("b.bin")).empty());
    EXPECT_NE(err_.find("Failed to mmap file B"), std::string::npos) << err_;
}

TEST_F(SaveSlots, OpenFailuresAreReported)
{
    ::setenv("ZELT_XDMA_DIR", path("absent").c_str(), 1);
    EXPECT_EQ(run("b.bin", 0, 16), -1);
    EXPECT_NE(err_.find("Failed to open file A"), std::string::npos);
    EXPECT_FALSE(exists(path("b.bin")));

    ::setenv("ZELT_XDMA_DIR", dir_.path().toUtf8().constData(), 1);
    // The card exists, but B's directory does not.
    EXPECT_EQ(run("no/dir/b.bin", 0, 16), -1);
    EXPECT_NE(err_.find("Failed to open file B"), std::string::npos);
}

}  // namespace
