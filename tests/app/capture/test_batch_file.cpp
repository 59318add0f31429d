/*
 * Tests the single capture-file writer and the batch timestamp helpers. writeCaptureFile is given
 * blocks shorter than, equal to and longer than the file length, and each result is checked by
 * reading the raw bytes back as complex floats. Failures are forced with a file-size resource
 * limit and with a missing parent directory, and each is checked for its status and its strerror
 * text; a short write must also leave no file behind. The stamp test pins the fixed-width forms,
 * so that comparing stamps as strings matches comparing them in time.
 */
#include "batch_file.h"
#include "batch_stamp.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sys/resource.h>

namespace {

using Samples = std::vector<std::complex<float>>;
namespace fs = std::filesystem;

// Reads the whole file and reinterprets it as interleaved float pairs, eight bytes per sample; a
// trailing partial sample is dropped by the integer division.
Samples readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Samples samples(bytes.size() / 8);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 8);
    return samples;
}

// Sample i is (i + 0.25, -i), so every position differs and a shifted or reordered copy fails the
// comparison; for example, sample 3 is (3.25, -3).
Samples ramp(std::size_t n)
{
    Samples s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = {static_cast<float>(i) + 0.25f, -static_cast<float>(i)};
    return s;
}

TEST(CaptureFile, ShortBlocksArePaddedWithZerosAndLongOnesCut)
{
    ScratchDir scratch;
    ASSERT_TRUE(scratch.valid());
    constexpr std::size_t kFile = 300000;  // spans several 1 MiB chunks
    const struct {
        std::size_t blockLength;
    } cases[] = {{0}, {1000}, {kFile}, {kFile + 5000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blockLength);
        const fs::path path = scratch.path() / ("f" + std::to_string(c.blockLength));
        const Samples block = ramp(c.blockLength);
        ASSERT_EQ(writeCaptureFile(path.string(), block, kFile).status, CaptureFileResult::Written);
        const Samples back = readAll(path);
        ASSERT_EQ(back.size(), kFile);
        const std::size_t kept = std::min(c.blockLength, kFile);
        EXPECT_TRUE(std::equal(back.begin(), back.begin() + kept, block.begin()));
        EXPECT_TRUE(std::all_of(back.begin() + kept, back.end(),
                                [](std::complex<float> v) { return v == std::complex<float>(0, 0); }));
    }
}

TEST(CaptureFile, AWriteThatComesShortIsReportedAndLeavesNoFile)
{
    ScratchDir scratch;
    ASSERT_TRUE(scratch.valid());
    // A file-size limit makes the kernel stop the write part-way (EFBIG), as
    // a full disk would with ENOSPC.
    struct sigaction ignore {}, previousAction {};
    // With SIGXFSZ ignored, going past the limit makes the write fail with EFBIG instead of
    // killing the test process; the old handler and limit are restored right after the write,
    // before the expectations.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previousAction);
    rlimit previous {};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    // 3 MiB, well below the 8 MiB that 1 << 20 samples of eight bytes need, so the write has to
    // stop part-way.
    limited.rlim_cur = 3u << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    const fs::path path = scratch.path() / "full.bin";
    const CaptureFileResult result = writeCaptureFile(path.string(), ramp(1u << 20), 1u << 20);

    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::sigaction(SIGXFSZ, &previousAction, nullptr);
    EXPECT_EQ(result.status, CaptureFileResult::WriteFailed);
    EXPECT_EQ(result.reason, std::strerror(EFBIG));
    EXPECT_FALSE(fs::exists(path));
}

TEST(CaptureFile, AFileThatCannotBeCreatedIsAnOpenFailure)
{
    // The parent directory does not exist, so opening fails with ENOENT before anything is
    // written.
    const CaptureFileResult result = writeCaptureFile("/nonexistent-zelt-dir/x.bin", ramp(10), 10);
    EXPECT_EQ(result.status, CaptureFileResult::OpenFailed);
    EXPECT_EQ(result.reason, std::strerror(ENOENT));
}

TEST(BatchStamps, HaveTheirFixedFormsAndSortInTimeOrder)
{
    using namespace std::chrono;
    // A whole number of seconds, so adding 7 or 999 ms changes only the millisecond field.
    const system_clock::time_point base = system_clock::from_time_t(1740000000);  // a whole second
    // Eight date digits, six time digits and three millisecond digits: the first 15 characters are
    // the seconds part, and the last 4 are the underscore and the milliseconds.
    const std::regex stamp(R"(\d{8}_\d{6}_\d{3})");
    const std::string atZero = millisecondStamp(base);
    const std::string atSeven = millisecondStamp(base + milliseconds(7));
    const std::string atLast = millisecondStamp(base + milliseconds(999));
    EXPECT_TRUE(std::regex_match(atZero, stamp)) << atZero;
    EXPECT_EQ(atSeven.substr(15), "_007");
    EXPECT_EQ(atLast.substr(0, 15), atZero.substr(0, 15)) << "milliseconds belong to their own second";
    EXPECT_EQ(atLast.substr(15), "_999");
    EXPECT_EQ(secondsStamp(base + milliseconds(999)), atZero.substr(0, 15));
    // Zero-padded fixed width makes string order follow time order, including across a second
    // boundary, where 999 ms is followed by 1000 ms.
    EXPECT_LT(atZero, atSeven);
    EXPECT_LT(atLast, millisecondStamp(base + milliseconds(1000)));
    // The stamp and the index are embedded as given; index 12 gives _idx12.
    EXPECT_EQ(captureFileName("20250220_164345_007", 12), "data_20250220_164345_007_idx12.bin");
}

}  // namespace
