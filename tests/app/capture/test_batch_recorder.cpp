/*
 * Exercises BatchRecorder end to end against a scratch data root. Each test fills BatchHooks with
 * lambdas that hand out a known block, log progress percentages and answer cancel and free-space
 * queries, then calls record() while stdout and stderr are captured. Results are checked three
 * ways: the returned BatchResult, the files and modes left on disk, and the printed lines.
 * Cancellation is triggered from inside the block hook through onBlock or from pause. Faults are
 * injected by deleting the batch directory, occupying a metadata path, lowering the file-size
 * limit or reporting too little free space.
 */
#include "batch_recorder.h"
#include "scratch_dir.h"
#include "sigmf_schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Samples = std::vector<std::complex<float>>;
namespace fs = std::filesystem;

// One tebibyte reported as free space, so the space check never refuses unless a test replaces
// freeBytes.
constexpr std::uint64_t kPlenty = 1ull << 40;

// A known block: every sample different, so a shifted or mixed file shows.
const Samples& knownBlock()
{
    // Built once and shared by every test. The imaginary part repeats every 4099 samples while the
    // real part keeps growing; for example, sample 4100 is (2050, -1.125).
    static const Samples block = [] {
        Samples s(BatchRecorder::kFileSamples);
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = {static_cast<float>(i) * 0.5f, -static_cast<float>(i % 4099) - 0.125f};
        return s;
    }();
    return block;
}

bool fileHolds(const fs::path& path, const Samples& block)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // True only when the byte count matches exactly and every byte is equal, so padding,
    // truncation and shifted data all fail.
    return bytes.size() == block.size() * 8 && std::memcmp(bytes.data(), block.data(), bytes.size()) == 0;
}

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    // Restarting one character past each hit means overlapping occurrences are counted too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::vector<fs::path> filesIn(const fs::path& dir)
{
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code overload turns a missing or unreadable directory into an empty list instead
    // of an exception; sorting gives a stable order.
    for (const auto& entry : fs::directory_iterator(dir, ec))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

mode_t modeOf(const fs::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so the
    // result compares directly with 0777 or 0666.
    return st.st_mode & 07777;
}

// A recorder over a scratch data root with hooks that record what they saw.
class BatchRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.valid());
        root = scratch.path() / "data";
        // The counter and onBlock run before the copy, so a cancel set in onBlock arrives while
        // the current file is still being produced; the cancel test shows that this file is still
        // kept.
        hooks.newestBlock = [this](Samples& into) {
            ++blocksTaken;
            if (onBlock)
                onBlock(blocksTaken);
            into = block;
        };
        hooks.progress = [this](int percent) { progress.push_back(percent); };
        hooks.cancelRequested = [this] { return cancel; };
        hooks.freeBytes = [](const std::string&) { return std::optional<std::uint64_t>(kPlenty); };
    }

    BatchResult record(BatchRecorder& recorder)
    {
        // Both streams are captured for the whole call, so tests can match the recorder's
        // progress, completion and error lines, with stdout and stderr kept apart.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        BatchResult result = recorder.record(hooks);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return result;
    }

    ScratchDir scratch;
    fs::path root;
    BatchHooks hooks;
    Samples block = knownBlock();
    // Receives the 1-based count of blocks taken so far; tests use it to ask for cancellation at a
    // chosen file.
    std::function<void(int)> onBlock;
    int blocksTaken = 0;
    // Returned by cancelRequested. Tests that call record a second time reset it themselves.
    bool cancel = false;
    std::vector<int> progress;
    std::string out, err;
};

// The expected layout: 25 capture files of 1 << 20 samples, 8388608 bytes each, each paired with a
// metadata file, and progress rising 4 percent per file up to 100.
TEST_F(BatchRecorderTest, AFullBatchHoldsTheBlockBitForBitInTwentyFiveFiles)
{
    BatchRecorder recorder(root.string());
    const BatchResult result = record(recorder);

    EXPECT_EQ(result.outcome, BatchOutcome::Completed);
    EXPECT_TRUE(std::regex_match(result.stamp, std::regex(R"(\d{8}_\d{6}_\d{3})"))) << result.stamp;
    EXPECT_EQ(fs::path(result.directory), root / result.stamp);
    const std::vector<fs::path> files = filesIn(result.directory);
    ASSERT_EQ(files.size(), 50u) << "25 capture files, each with its metadata";
    ASSERT_EQ(result.files.size(), 25u);
    ASSERT_EQ(result.metaFiles.size(), 25u);
    const std::regex name(R"(data_(\d{8}_\d{6}_\d{3})_idx(\d+)\.bin)");
    std::vector<int> indices;
    for (std::size_t i = 0; i < result.files.size(); ++i) {
        const fs::path path(result.files[i]);
        std::smatch m;
        const std::string file = path.filename().string();
        ASSERT_TRUE(std::regex_match(file, m, name)) << file;
        // Stamps are fixed width, so string comparison is time comparison: a file may carry the
        // batch's millisecond or a later one, but never an earlier one.
        EXPECT_GE(m[1].str(), result.stamp) << "file stamp earlier than the batch stamp";
        indices.push_back(std::stoi(m[2].str()));
        EXPECT_EQ(fs::file_size(path), 8388608u);
        EXPECT_TRUE(fileHolds(path, knownBlock())) << file;
        // The i-th saved line is numbered from 1 out of 25 and names exactly the path stored in
        // result.files.
        EXPECT_NE(out.find("[" + std::to_string(i + 1) + "/25] 文件已存储到 " + result.files[i] + "\n"),
                  std::string::npos);
    }
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(indices[static_cast<std::size_t>(i)], i);

    std::vector<int> expectedProgress;
    for (int i = 1; i <= 25; ++i)
        expectedProgress.push_back(4 * i);
    EXPECT_EQ(progress, expectedProgress);
    EXPECT_EQ(blocksTaken, 25) << "one copy of the block per file";
    EXPECT_EQ(count(out, "数据采集完成，耗时: "), 25u);
    // The elapsed time must be printed with exactly five decimal places.
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(数据采集完成，耗时: \d+\.\d{5}s\n)")));
    EXPECT_EQ(result.failedFiles, 0);
    EXPECT_TRUE(result.operatorMessage.empty());
    EXPECT_NE(out.find("批次 [" + result.stamp + "] 保存完成！\n"), std::string::npos);
    EXPECT_TRUE(err.empty()) << err;
}

// The describe hook fills in hardware, frequency and channel for every file, and adds a detection
// for index 1 only. The written metadata must pass the schema check and read back with these
// values, together with the dataset, type, rate, batch and index that the recorder fills in
// itself.
TEST_F(BatchRecorderTest, EveryCaptureFileHasValidSigmfMetadataSayingWhatItIs)
{
    std::vector<std::string> describedDatasets;
    hooks.describe = [&](sigmf::Recording& meta) {
        describedDatasets.push_back(meta.dataset);
        meta.hw = "0_Device (ZELT XDMA SDR (id=0))";
        meta.frequency_hz = 2600e6;
        meta.rx_channel = 3;
        if (meta.batch_index == 1)
            meta.detections = {{1500.0, -12.5, std::nullopt, 18.0, 0, 0}};
    };
    BatchRecorder recorder(root.string());
    const BatchResult result = record(recorder);
    ASSERT_EQ(result.files.size(), 25u);
    ASSERT_EQ(result.metaFiles.size(), 25u);
    EXPECT_EQ(describedDatasets.size(), 25u);

    for (std::size_t i = 0; i < result.files.size(); ++i) {
        const fs::path data(result.files[i]);
        const std::string metaPath = result.metaFiles[i];
        SCOPED_TRACE(metaPath);
        EXPECT_EQ(fs::path(metaPath).parent_path(), data.parent_path());
        // The metadata file sits beside its capture file, with .bin replaced by .sigmf-meta.
        EXPECT_EQ(fs::path(metaPath).filename().string(), data.stem().string() + ".sigmf-meta");
        const std::vector<std::string> problems = zt::sigmfFileProblems(metaPath);
        EXPECT_TRUE(problems.empty()) << zt::joinProblems(problems);

        std::string error;
        const std::optional<sigmf::Recording> meta = sigmf::readMeta(metaPath, error);
        ASSERT_TRUE(meta) << error;
        EXPECT_EQ(meta->dataset, data.filename().string());
        EXPECT_EQ(describedDatasets[i], data.filename().string());
        EXPECT_EQ(meta->datatype, "cf32_le");
        EXPECT_EQ(meta->sample_rate, 30720000.0);
        EXPECT_EQ(meta->recorder.rfind("varnex ", 0), 0u) << meta->recorder;
        EXPECT_EQ(meta->batch, result.stamp);
        EXPECT_EQ(meta->batch_index, int(i));
        EXPECT_EQ(meta->hw, "0_Device (ZELT XDMA SDR (id=0))");
        EXPECT_EQ(meta->frequency_hz, 2.6e9);
        EXPECT_EQ(meta->rx_channel, 3);
        EXPECT_FALSE(meta->calibration);
        std::string stamp;
        int index = -1;
        ASSERT_TRUE(sigmf::parseCaptureName(data.string(), stamp, index));
        // datetime comes from the stamp in the capture file's own name, which can be later than
        // the batch stamp.
        EXPECT_EQ(meta->datetime, sigmf::isoUtcFromStamp(stamp));
        EXPECT_FALSE(meta->datetime.empty());
        EXPECT_EQ(meta->detections.size(), i == 1 ? 1u : 0u);
    }
    EXPECT_TRUE(err.empty()) << err;
}

TEST_F(BatchRecorderTest, MetadataThatCannotBeWrittenIsSaidAndTheCaptureFileStays)
{
    // A folder where the metadata of index 2 belongs.
    hooks.describe = [&](sigmf::Recording& meta) {
        if (meta.batch_index == 2)
            fs::create_directories(root / *meta.batch / (fs::path(meta.dataset).stem().string() + ".sigmf-meta"));
    };
    BatchRecorder recorder(root.string());
    const BatchResult result = record(recorder);
    // One failed metadata write does not change the outcome: all 25 captures are kept and only 24
    // metadata files exist.
    EXPECT_EQ(result.outcome, BatchOutcome::Completed);
    ASSERT_EQ(result.files.size(), 25u);
    EXPECT_EQ(result.metaFiles.size(), 24u);
    EXPECT_TRUE(fileHolds(result.files[2], knownBlock()));
    EXPECT_EQ(count(err, "无法写入元数据文件: "), 1u) << err;
    EXPECT_NE(err.find(sigmf::metaPathFor(result.files[2])), std::string::npos) << err;
}

TEST_F(BatchRecorderTest, CancelDuringTheThirdFileKeepsThreeFilesAndClosesTheBatch)
{
    // The cancel is raised while the third block is taken. That file is still written, then the
    // batch stops, so three files and their metadata remain, progress ends at 12, and the cancel
    // line comes before the batch-saved line.
    onBlock = [this](int taken) {
        if (taken == 3)
            cancel = true;
    };
    BatchRecorder recorder(root.string());
    const BatchResult result = record(recorder);

    EXPECT_EQ(result.outcome, BatchOutcome::Cancelled);
    const std::vector<fs::path> files = filesIn(result.directory);
    ASSERT_EQ(files.size(), 6u) << "three capture files and their metadata";
    ASSERT_EQ(result.files.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(result.files[static_cast<std::size_t>(i)].find("_idx" + std::to_string(i) + ".bin"),
                  std::string::npos);
    EXPECT_EQ(progress, (std::vector<int>{4, 8, 12}));
    const std::size_t cancelled = out.find("用户取消了采集任务\n");
    ASSERT_NE(cancelled, std::string::npos);
    EXPECT_NE(out.find("批次 [" + result.stamp + "] 保存完成！\n", cancelled), std::string::npos);
}

TEST_F(BatchRecorderTest, ABatchDirectoryRemovedWhileSavingFailsEachLaterIndexOnce)
{
    BatchRecorder recorder(root.string());
    std::string directory;
    // When pause sees two progress steps, it deletes the batch directory, the only entry under
    // root. Every later index, 2 through 24, then fails to open: 23 error lines, one per index,
    // and no progress for them.
    hooks.pause = [&] {
        if (progress.size() == 2) {
            directory = fs::path(filesIn(root).at(0)).string();
            fs::remove_all(directory);
        }
    };
    const BatchResult result = record(recorder);

    // The batch still counts as completed; the shortfall is carried by failedFiles and
    // operatorMessage instead.
    EXPECT_EQ(result.outcome, BatchOutcome::Completed);
    EXPECT_EQ(progress, (std::vector<int>{4, 8})) << "no progress step for a file that could not be opened";
    EXPECT_EQ(count(err, "无法打开文件: "), 23u);
    for (int i = 2; i < 25; ++i)
        EXPECT_TRUE(std::regex_search(err, std::regex("无法打开文件: " + result.directory + "/data_\\d{8}_\\d{6}_\\d{3}_idx" +
                                                      std::to_string(i) + "\\.bin\n")))
            << i;
    EXPECT_EQ(count(out, "文件已存储到"), 2u);
    // The batch is not reported done: its closing line and the operator's
    // message say how much of it exists.
    EXPECT_EQ(out.find("保存完成"), std::string::npos) << out;
    EXPECT_NE(err.find("批次 [" + result.stamp + "] 保存未完成：25 个文件中写入了 2 个，23 个失败\n"), std::string::npos)
        << err;
    EXPECT_EQ(result.failedFiles, 23);
    EXPECT_EQ(result.files.size(), 2u);
    EXPECT_NE(result.operatorMessage.find("25 个文件中写入了 2 个"), std::string::npos) << result.operatorMessage;
}

TEST_F(BatchRecorderTest, FailedWritesAreReportedRemovedAndSkipped)
{
    // A file-size limit below one capture file makes every write stop short,
    // as a full disk would.
    struct sigaction ignore {}, previousAction {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previousAction);
    rlimit previous {};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    limited.rlim_cur = 5u << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The cancel at the second block limits the run to two attempts. Both stop at the 5 MiB limit,
    // are deleted and count as failed, so nothing is written and no progress is reported.
    onBlock = [this](int taken) {
        if (taken == 2)
            cancel = true;
    };
    BatchRecorder recorder(root.string());
    const BatchResult result = record(recorder);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::sigaction(SIGXFSZ, &previousAction, nullptr);

    EXPECT_TRUE(result.files.empty());
    EXPECT_TRUE(filesIn(result.directory).empty()) << "partial files are removed";
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(count(err, "写入文件失败，已删除: " + result.directory + "/data_"), 2u) << err;
    EXPECT_EQ(count(err, std::string(".bin: ") + std::strerror(EFBIG) + "\n"), 2u);
    EXPECT_EQ(out.find("文件已存储到"), std::string::npos);
    EXPECT_EQ(out.find("保存完成"), std::string::npos) << out;
    EXPECT_NE(err.find("批次 [" + result.stamp + "] 保存未完成：25 个文件中写入了 0 个，2 个失败\n"), std::string::npos)
        << err;
    EXPECT_EQ(result.failedFiles, 2);
    EXPECT_FALSE(result.operatorMessage.empty());
}

TEST_F(BatchRecorderTest, MissingDataFolderIsCreatedAndModesHoldUnderUmask077)
{
    // The working directory is moved into the scratch area so the default relative root lands
    // there. Under umask 077 a default creation would lose its group and other bits, yet the test
    // expects 0777 directories and 0666 files.
    const fs::path previous = fs::current_path();
    fs::current_path(scratch.path());
    const mode_t previousMask = ::umask(077);
    onBlock = [this](int taken) {
        if (taken == 2)
            cancel = true;
    };
    BatchRecorder recorder;  // the default root, "./data"
    const BatchResult result = record(recorder);
    ::umask(previousMask);
    fs::current_path(previous);

    // The directory-creation line must be the very first thing printed.
    EXPECT_EQ(out.rfind("Directory created: ./data\n", 0), 0u) << out;
    EXPECT_EQ(modeOf(scratch.path() / "data"), 0777u);
    EXPECT_EQ(modeOf(scratch.path() / "data" / result.stamp), 0777u);
    ASSERT_EQ(result.files.size(), 2u);
    // The ./data paths in the result are joined to the scratch path, because the working directory
    // has already been restored.
    for (const std::string& file : result.files)
        EXPECT_EQ(modeOf(scratch.path() / file), 0666u) << file;
    ASSERT_EQ(result.metaFiles.size(), 2u);
    for (const std::string& file : result.metaFiles)
        EXPECT_EQ(modeOf(scratch.path() / file), 0666u) << file;

    // An existing data folder is left as it is and not announced.
    block.resize(100);
    cancel = false;
    // Cancelling on the first block makes the second run write exactly one file.
    onBlock = [this](int) { cancel = true; };
    fs::current_path(scratch.path());
    const BatchResult again = record(recorder);
    fs::current_path(previous);
    EXPECT_EQ(out.find("Directory created"), std::string::npos);
    ASSERT_EQ(again.files.size(), 1u);
    EXPECT_EQ(fs::file_size(scratch.path() / again.files[0]), 8388608u) << "a short block is padded";
    // The 100 samples are padded with zeros to the full 8388608 bytes, and the short length is
    // reported on stdout.
    EXPECT_NE(out.find("接收块只有 100 个采样"), std::string::npos);
}

TEST_F(BatchRecorderTest, FreeSpaceDecidesBeforeAnythingIsRecorded)
{
    // Exactly kBatchBytesNeeded is enough and one byte less is refused; when the free space is
    // unknown, the batch still runs.
    const struct {
        std::optional<std::uint64_t> free;
        bool records;
    } cases[] = {
        {BatchRecorder::kBatchBytesNeeded - 1, false},
        {0, false},
        {BatchRecorder::kBatchBytesNeeded, true},
        {std::nullopt, true},  // unknown: said, and recorded
    };
    // Each case starts from an empty root, and freeBytes must be asked about the root itself. A
    // refused batch takes no block and creates no directory. An accepted one runs until the cancel
    // at its first block and leaves one batch directory.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.free ? std::to_string(*c.free) : "unknown");
        fs::remove_all(root);
        fs::create_directories(root);
        hooks.freeBytes = [&](const std::string& dir) {
            EXPECT_EQ(dir, root.string());
            return c.free;
        };
        cancel = false;
        onBlock = [this](int) { cancel = true; };
        BatchRecorder recorder(root.string());
        const BatchResult result = record(recorder);
        if (c.records) {
            EXPECT_EQ(result.outcome, BatchOutcome::Cancelled);
            EXPECT_EQ(filesIn(root).size(), 1u);
        } else {
            EXPECT_EQ(result.outcome, BatchOutcome::NoSpace);
            EXPECT_TRUE(filesIn(root).empty()) << "a refused batch leaves no directory";
            EXPECT_EQ(blocksTaken, 0);
            EXPECT_NE(err.find("磁盘空间不足"), std::string::npos);
            EXPECT_NE(result.operatorMessage.find("磁盘剩余空间不足"), std::string::npos);
            EXPECT_EQ(out.find("保存完成"), std::string::npos);
        }
        // Reset by hand, because the fixture keeps its state across loop iterations.
        blocksTaken = 0;
    }
}

TEST_F(BatchRecorderTest, AnUncreatableDataFolderStopsTheBatchAndSaysWhy)
{
    std::ofstream(scratch.path() / "plain-file") << "x";
    // A regular file in the path makes directory creation fail, so the batch ends as NoDirectory
    // before any block is taken.
    BatchRecorder recorder((scratch.path() / "plain-file" / "data").string());
    const BatchResult result = record(recorder);
    EXPECT_EQ(result.outcome, BatchOutcome::NoDirectory);
    EXPECT_NE(err.find("无法创建数据目录: " + (scratch.path() / "plain-file" / "data").string()), std::string::npos);
    EXPECT_FALSE(result.operatorMessage.empty());
    EXPECT_EQ(blocksTaken, 0);
    EXPECT_EQ(out.find("保存完成"), std::string::npos);
}

TEST_F(BatchRecorderTest, ARequestFromInsideABatchIsRefusedAndTheBatchGoesOn)
{
    BatchRecorder recorder(root.string());
    std::vector<BatchOutcome> nested;
    // A record call made from inside pause must answer Busy without disturbing the running batch.
    // The test expects exactly two such answers, one batch directory, one completion line, and
    // isRecording false afterwards.
    hooks.pause = [&] {
        if (progress.size() <= 2)
            nested.push_back(recorder.record(hooks).outcome);
        if (progress.size() == 3)
            cancel = true;
    };
    const BatchResult result = record(recorder);
    EXPECT_EQ(nested, (std::vector<BatchOutcome>{BatchOutcome::Busy, BatchOutcome::Busy}));
    EXPECT_EQ(result.outcome, BatchOutcome::Cancelled);
    EXPECT_EQ(filesIn(root).size(), 1u) << "one batch directory";
    EXPECT_EQ(result.files.size(), 3u);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(count(out, "保存完成"), 1u);
}

}  // namespace

namespace {

// Channel c of the eight-channel test block: the known block turned by c
// quarter turns and offset by c, so channels that are swapped or mixed show.
Samples channelBlock(int c)
{
    Samples s = knownBlock();
    const std::complex<float> turn = std::polar(1.0f, float(c) * 1.5707964f);
    for (auto& v : s)
        v = v * turn + std::complex<float>(float(c), 0);
    return s;
}

}  // namespace

// Every receive channel of a block: eight files of one stamp per index,
// named by their channel, each holding its channel with metadata saying
// which, and a collection naming them in channel order; an index whose
// source delivers one channel is the usual single file.
TEST_F(BatchRecorderTest, EveryChannelOfABlockIsOneFileNamedByItsChannel)
{
    // The expected content of each channel, compared bit for bit with that channel's file.
    std::array<Samples, NUM_CHANNELS> sent;
    for (int c = 0; c < NUM_CHANNELS; ++c)
        sent[std::size_t(c)] = channelBlock(c);
    int asked = 0;
    // Indices 0 and 1 from an eight-channel source, 2 from a single-channel one.
    hooks.newestChannels = [&](std::array<Samples, NUM_CHANNELS>& channels) {
        ++asked;
        // The third request returns false, so index 2 falls back to newestBlock, whose onBlock
        // cancels. The batch therefore ends after 2 × 8 channel files plus one single file, 17 in
        // all.
        if (asked == 3)
            return false;
        channels = sent;
        return true;
    };
    onBlock = [this](int) { cancel = true; };
    // Each channel file must replace this selected channel 5 with its own number, while the
    // single-channel file keeps 5.
    hooks.describe = [](sigmf::Recording& meta) { meta.rx_channel = 5; };
    BatchRecorder recorder(root.string());
    const BatchResult result = record(recorder);
    EXPECT_EQ(result.outcome, BatchOutcome::Cancelled);
    ASSERT_EQ(result.files.size(), 2u * NUM_CHANNELS + 1);
    ASSERT_EQ(result.metaFiles.size(), result.files.size());
    ASSERT_EQ(result.collections.size(), 2u);

    static const std::regex channelName(R"(data_(\d{8}_\d{6}_\d{3})_idx(\d+)_ch(\d)\.bin)");
    for (int index = 0; index < 2; ++index) {
        std::string stamp;
        std::vector<std::string> names;
        for (int c = 0; c < NUM_CHANNELS; ++c) {
            const fs::path data(result.files[std::size_t(index * NUM_CHANNELS + c)]);
            SCOPED_TRACE(data.string());
            std::smatch m;
            const std::string name = data.filename().string();
            ASSERT_TRUE(std::regex_match(name, m, channelName));
            if (c == 0)
                stamp = m[1];
            EXPECT_EQ(m[1], stamp) << "one stamp for the block's eight files";
            EXPECT_EQ(std::stoi(m[2]), index);
            EXPECT_EQ(std::stoi(m[3]), c);
            EXPECT_TRUE(fileHolds(data, sent[std::size_t(c)]));
            names.push_back(data.stem().string());

            const std::string metaPath = result.metaFiles[std::size_t(index * NUM_CHANNELS + c)];
            EXPECT_EQ(fs::path(metaPath).filename().string(), data.stem().string() + ".sigmf-meta");
            const std::vector<std::string> problems = zt::sigmfFileProblems(metaPath);
            EXPECT_TRUE(problems.empty()) << zt::joinProblems(problems);
            std::string error;
            const std::optional<sigmf::Recording> meta = sigmf::readMeta(metaPath, error);
            ASSERT_TRUE(meta) << error;
            EXPECT_EQ(meta->rx_channel, c) << "the file's own channel, not the selected one";
            EXPECT_EQ(meta->dataset, name);
            EXPECT_EQ(meta->batch_index, index);
        }
        const fs::path collection(result.collections[std::size_t(index)]);
        EXPECT_EQ(collection.filename().string(),
                  "data_" + stamp + "_idx" + std::to_string(index) + ".sigmf-collection");
        std::ifstream in(collection);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Each name is searched for from the previous hit onward, so a name listed before its
        // predecessor channel fails just as a missing one would.
        std::size_t at = 0;
        for (const std::string& name : names) {
            const std::size_t found = text.find("\"" + name + "\"", at);
            ASSERT_NE(found, std::string::npos) << name << " missing or out of channel order";
            at = found;
        }
    }
    const fs::path single(result.files.back());
    EXPECT_TRUE(std::regex_match(single.filename().string(),
                                 std::regex(R"(data_\d{8}_\d{6}_\d{3}_idx2\.bin)")))
        << single;
    EXPECT_TRUE(fileHolds(single, knownBlock()));
    std::string error;
    EXPECT_EQ(sigmf::readMeta(result.metaFiles.back(), error)->rx_channel, 5);

    // Room for the selected channel alone is too little when every channel may come.
    hooks.freeBytes = [](const std::string&) { return std::optional<std::uint64_t>(BatchRecorder::kBatchBytesNeeded); };
    // The amount that FreeSpaceDecidesBeforeAnythingIsRecorded accepts for single files is refused
    // here, because newestChannels is still set.
    BatchRecorder again(root.string());
    EXPECT_EQ(record(again).outcome, BatchOutcome::NoSpace);
}
