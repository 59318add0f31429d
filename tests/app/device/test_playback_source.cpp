/*
 * Tests PlaybackSource, which finds capture files in a folder and plays them back as sample
 * blocks. scanFolder runs first and yields the file list and the problem lines. A source built
 * from that list is launched, hands on blocks only between startReceive and stopReceive, and is
 * shut down with stopThreads. Blocks are picked up either on the emitting thread through
 * blockWaiting and takeNewestBlock, or on the test thread through arrayBlock. Each capture holds a
 * single marker value, so the order of files played shows in each block's first or last sample;
 * stdout and stderr are captured to check the log lines.
 */
#include "playback_source.h"
#include "sigmf_meta.h"
#include "sample_file.h"

#include <QDir>
#include <QFile>
#include <mutex>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace {

using Samples = std::vector<std::complex<float>>;

// Pacing period in milliseconds passed to the sources, short enough that several passes over a
// folder finish well inside waitFor's bound.
constexpr int kFastPeriodMs = 10;

// Writes a capture file whose every sample is `value`, `samples` long.
void writeCapture(const QString& path, float value, std::size_t samples = PlaybackSource::kFileSamples)
{
    // Each sample is {value, -value}. A fatal assertion here only returns from this helper, so the
    // calling test goes on after a failed write and fails later on its own checks.
    ASSERT_TRUE(writeSampleFile(path.toStdString(), Samples(samples, {value, -value})));
}

QString captureName(int index)
{
    // The index appears twice, once offset by 100 and once after "idx". For example, index 0 gives
    // "..._100_idx0.bin" and index 10 gives "..._110_idx10.bin".
    return QStringLiteral("data_20250220_164345_%1_idx%2.bin").arg(100 + index).arg(index);
}

// Collects the first sample of every block a source hands on, on the test
// thread, as the runtime would receive them.
class Collector : public QObject {
public:
    // The DirectConnection runs the lambda on the thread that emits blockWaiting. The block is
    // taken at once, before a newer one can replace it, and the mutex guards firsts against the
    // test thread reading it.
    explicit Collector(BlockSource* source)
    {
        // Taken on the source's thread as it is offered, so none is
        // replaced by the next before the test sees it.
        connect(
            source, &BlockSource::blockWaiting, this,
            [this, source] {
                Samples block;
                // A false return means there was nothing to take, and nothing is recorded for it.
                if (!source->takeNewestBlock(block))
                    return;
                std::lock_guard<std::mutex> lock(mutex);
                // -1 marks an empty block. Every capture written by these tests holds a
                // non-negative marker, so -1 cannot be mistaken for one.
                firsts.push_back(block.empty() ? -1.0f : block.front().real());
                lengths.push_back(block.size());
            },
            Qt::DirectConnection);
    }
    // Returns a copy made under the lock, so the test can poll the count while the worker keeps
    // appending.
    std::vector<float> seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return firsts;
    }
    // Appended under the same lock as firsts, but read directly; the test only reads it after
    // stopThreads.
    std::vector<std::size_t> lengths;

private:
    std::mutex mutex;
    std::vector<float> firsts;
};

// Polls `done` every 5 ms through QTest::qWait, which also processes queued events for the test
// thread. Returns false once more than timeoutMs has passed without success.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Checks that scanFolder sorts capture files by numeric index and reports only the wrong-sized
// file. The folder named like a capture and the file with another name are dropped without a
// problem line.
TEST(PlaybackFolderScan, FindsCaptureFilesInIndexOrderAndSaysWhatItLeavesOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Indices whose text order differs from their numeric order.
    for (int index : {10, 2, 0})
        writeCapture(dir.filePath(captureName(index)), static_cast<float>(index));
    // 1000 complex-float samples at 8 bytes each make the 8000 bytes named in the expected problem
    // line.
    writeCapture(dir.filePath(captureName(3)), 3.0f, 1000);  // wrong size
    writeCapture(dir.filePath(QStringLiteral("notes.bin")), 9.0f);  // not a capture file name
    QDir(dir.path()).mkdir(QStringLiteral("data_20250220_164345_000_idx7.bin"));

    const PlaybackSource::FolderScan scan = PlaybackSource::scanFolder(dir.path());
    ASSERT_EQ(scan.files.size(), 3);
    EXPECT_TRUE(scan.files[0].endsWith(QStringLiteral("_idx0.bin")));
    EXPECT_TRUE(scan.files[1].endsWith(QStringLiteral("_idx2.bin")));
    EXPECT_TRUE(scan.files[2].endsWith(QStringLiteral("_idx10.bin")));
    ASSERT_EQ(scan.problems.size(), 1);
    EXPECT_TRUE(scan.problems[0].contains(QStringLiteral("8000 字节，不是 8388608 字节，跳过")));
    EXPECT_TRUE(scan.problems[0].contains(captureName(3)));
}

// Covers an empty folder and a missing folder. Each must give exactly one problem line naming the
// folder, and a source built from the resulting empty list must refuse to launch with a non-empty
// error.
TEST(PlaybackFolderScan, AFolderWithoutCaptureFilesGetsOneLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        QString folder;
        QString says;
    } cases[] = {
        {dir.path(), QStringLiteral("没有可回放的采集文件")},
        {dir.filePath(QStringLiteral("missing")), QStringLiteral("文件夹不存在")},
    };
    for (const auto& c : cases) {
        const PlaybackSource::FolderScan scan = PlaybackSource::scanFolder(c.folder);
        EXPECT_TRUE(scan.files.isEmpty());
        ASSERT_EQ(scan.problems.size(), 1);
        EXPECT_TRUE(scan.problems[0].contains(c.says)) << scan.problems[0].toStdString();
        EXPECT_TRUE(scan.problems[0].contains(c.folder));

        PlaybackSource source(QStringLiteral("回放"), c.folder, scan.files);
        QString error;
        EXPECT_FALSE(source.launch(error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// Three files with markers 1, 2 and 3 are played. Seven collected blocks must read 1,2,3,1,2,3,1,
// which proves playback wraps to the first file after the last.
TEST(PlaybackSource, PlaysTheFilesInOrderOverAndOverWhileReceiving)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int index = 0; index < 3; ++index)
        writeCapture(dir.filePath(captureName(index)), static_cast<float>(index + 1));
    const PlaybackSource::FolderScan scan = PlaybackSource::scanFolder(dir.path());

    testing::internal::CaptureStdout();
    PlaybackSource source(QStringLiteral("回放"), dir.path(), scan.files, kFastPeriodMs);
    Collector collector(&source);
    QString error;
    const bool launched = source.launch(error);
    // Checked before startReceive: a launched source must park and hand on nothing until reception
    // starts.
    const bool parkedBeforeStart = waitFor([&] { return source.waitingToPlay(); });
    const std::size_t beforeStart = collector.seen().size();

    source.startReceive();
    const bool played = waitFor([&] { return collector.seen().size() >= 7; });
    source.stopReceive();
    // A file already being read when the stop came may still arrive; then
    // the worker parks until the next start.
    const bool parkedAfterStop = waitFor([&] { return source.waitingToPlay(); });
    // Both counts are taken after the worker has parked, so any block still in flight at the stop
    // is already included. The comparisons after stopThreads then prove nothing more was handed
    // on.
    const long long shownAfterStop = source.filesShown();
    const std::size_t collectedAfterStop = collector.seen().size();
    source.stopThreads();
    const std::string out = testing::internal::GetCapturedStdout();

    ASSERT_TRUE(launched);
    EXPECT_TRUE(parkedBeforeStart);
    EXPECT_EQ(beforeStart, 0u) << "a launched source waits for startReceive";
    ASSERT_TRUE(played);
    EXPECT_TRUE(parkedAfterStop) << "a stopped playback hands nothing on";
    EXPECT_EQ(source.filesShown(), shownAfterStop);
    EXPECT_EQ(collector.seen().size(), collectedAfterStop);

    const std::vector<float> seen = collector.seen();
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(seen[i], static_cast<float>(i % 3 + 1)) << i;
    EXPECT_EQ(collector.lengths.front(), PlaybackSource::kFileSamples);
    // The start line must give the folder and a file count of 3, and the per-file line must number
    // the second file as 2/3.
    EXPECT_NE(out.find("[回放] 开始回放: " + dir.path().toStdString() + " (3 个文件)"), std::string::npos);
    EXPECT_NE(out.find("[回放] 显示文件 2/3: " + scan.files[1].toStdString()), std::string::npos);
    EXPECT_NE(out.find("[回放] 回放结束: " + dir.path().toStdString()), std::string::npos);

    // Started again, it begins at the first file.
    PlaybackSource again(QStringLiteral("回放"), dir.path(), scan.files, kFastPeriodMs);
    // A new source over the same files must begin at the first file, so its first block carries
    // marker 1.
    Collector second(&again);
    testing::internal::CaptureStdout();
    const bool relaunched = again.launch(error);
    again.startReceive();
    const bool replayed = waitFor([&] { return !second.seen().empty(); });
    again.stopThreads();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(relaunched && replayed);
    EXPECT_EQ(second.seen().front(), 1.0f);
}

// The first file is cut to 4096 bytes after the scan accepted it, so it only fails when the worker
// reads it. Playback must skip it and still play the second file.
TEST(PlaybackSource, AFileThatBecomesUnreadableIsSkippedWithOneLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int index = 0; index < 2; ++index)
        writeCapture(dir.filePath(captureName(index)), static_cast<float>(index + 1));
    const PlaybackSource::FolderScan scan = PlaybackSource::scanFolder(dir.path());
    ASSERT_TRUE(QFile::resize(scan.files[0], 4096));

    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    PlaybackSource source(QStringLiteral("回放"), dir.path(), scan.files, kFastPeriodMs);
    Collector collector(&source);
    QString error;
    const bool launched = source.launch(error);
    source.startReceive();
    // Four blocks from the second file mean the cut file came up at least four times. The exact
    // stderr match then proves the skip is reported only once.
    const bool played = waitFor([&] { return collector.seen().size() >= 4; });
    source.stopThreads();
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(launched);
    ASSERT_TRUE(played);

    for (float first : collector.seen())
        EXPECT_EQ(first, 2.0f);
    const std::string line = "[回放] 无法读取完整的采集文件，跳过: " + scan.files[0].toStdString() + "\n";
    EXPECT_EQ(err, line);
}

// Four files get different metadata: file 0 a frequency and a receive channel, file 1 none, file 2
// a differing sample rate, and file 3 truncated JSON. All four must still play.
TEST(PlaybackSource, ReadsEachFilesMetadataWhenThereAndSaysItOnceAndStillPlaysBareFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int index = 0; index < 4; ++index)
        writeCapture(dir.filePath(captureName(index)), static_cast<float>(index + 1));
    const PlaybackSource::FolderScan scan = PlaybackSource::scanFolder(dir.path());
    ASSERT_EQ(scan.files.size(), 4);
    const auto metaOf = [&](int i) { return sigmf::metaPathFor(scan.files[i].toStdString()); };
    std::string reason;
    sigmf::Recording meta;
    meta.frequency_hz = 2600e6;
    meta.rx_channel = 2;
    ASSERT_TRUE(sigmf::writeMeta(metaOf(0), meta, reason)) << reason;
    // File 1 is bare; file 2 names another rate; file 3's metadata is broken.
    sigmf::Recording other;
    other.sample_rate = 15.36e6;
    ASSERT_TRUE(sigmf::writeMeta(metaOf(2), other, reason)) << reason;
    QFile broken(QString::fromStdString(metaOf(3)));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{\"global\": ");
    broken.close();

    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    PlaybackSource source(QStringLiteral("回放"), dir.path(), scan.files, kFastPeriodMs);
    Collector collector(&source);
    QString error;
    const bool launched = source.launch(error);
    source.startReceive();
    // Nine blocks is more than two passes over four files. A count of 1 for each message below
    // therefore means it is logged once per file, not once per pass.
    const bool played = waitFor([&] { return collector.seen().size() >= 9; });  // more than twice round
    source.stopThreads();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(launched);
    ASSERT_TRUE(played);

    ASSERT_TRUE(source.metadata(0));
    EXPECT_EQ(source.metadata(0)->rx_channel, 2);
    // The test never set sample_rate for file 0, yet the metadata read back reports 30720000.
    EXPECT_EQ(source.metadata(0)->sample_rate, 30720000.0);
    EXPECT_FALSE(source.metadata(1));
    ASSERT_TRUE(source.metadata(2));
    EXPECT_FALSE(source.metadata(3));
    const std::vector<float> seen = collector.seen();
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], static_cast<float>(i % 4 + 1)) << "every file plays, metadata or not";

    // Counts occurrences of `what` by restarting the search one character past each hit, so
    // overlapping matches are counted too.
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(out, "[回放] 元数据: 采样率 30720000 Hz, 中心频率 2600 MHz, 接收通道 2: " + metaOf(0) + "\n"), 1u)
        << out;
    EXPECT_EQ(count(out, "[回放] 元数据: 采样率 15360000 Hz, 中心频率 未知, 接收通道 未知: " + metaOf(2) + "\n"), 1u)
        << out;
    // Only the two files whose metadata was read print a metadata line on stdout. The bare file
    // prints none, and the broken one reports on stderr instead.
    EXPECT_EQ(count(out, "元数据"), 2u) << "a bare file says nothing new";
    EXPECT_EQ(count(err, "[回放] 元数据的采样率 15360000 Hz 不是处理链的 30720000 Hz，仍按此处理: " + metaOf(2) + "\n"), 1u)
        << err;
    EXPECT_EQ(count(err, "[回放] 元数据无法读取，按裸文件回放: " + metaOf(3) + ": "), 1u) << err;
}

// With a 60-second period, stopThreads must break the worker's pacing wait instead of sleeping it
// out, and no second file may be shown.
TEST(PlaybackSource, StopsPromptlyEvenWithALongPeriod)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeCapture(dir.filePath(captureName(0)), 1.0f);
    PlaybackSource source(QStringLiteral("回放"), dir.path(), PlaybackSource::scanFolder(dir.path()).files, 60000);
    QString error;
    ASSERT_TRUE(source.launch(error));
    testing::internal::CaptureStdout();
    source.startReceive();
    const bool shown = waitFor([&] { return source.filesShown() == 1; });
    // Joining must not wait out the minute.
    source.stopThreads();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(shown);
    EXPECT_EQ(source.filesShown(), 1);
}

}  // namespace

namespace {

// Adds the channel after the index. For example, index 1 and channel 7 give
// "..._101_idx1_ch7.bin".
QString channelCaptureName(int index, int channel)
{
    return QStringLiteral("data_20250220_164345_%1_idx%2_ch%3.bin").arg(100 + index).arg(index).arg(channel);
}

// What one handed-on block was: an eight-channel block's first sample per
// channel and selected channel, or a single channel's first sample.
struct Shown {
    // Filled with each channel's last sample, or -1 when that channel's length is not
    // kFileSamples. Since every sample of a capture is equal, the last equals the first.
    std::vector<float> channelFirsts;  // empty for a single-channel block
    // Copied from the block's selected field. It stays -1 for a single-channel block.
    int selected = -1;
    // Last sample of a single-channel block, or -1 if the block was empty.
    float single = 0;
};

class ArrayCollector : public QObject {
public:
    explicit ArrayCollector(BlockSource* source)
    {
        // Both connections are queued, so the lambdas run on the test thread while waitFor's qWait
        // processes events. That is why shown needs no lock.
        connect(source, &BlockSource::arrayBlock, this,
                [this](ArrayBlockPtr block) {
                    Shown s;
                    for (const auto& channel : block->cf32)
                        s.channelFirsts.push_back(channel.size() == PlaybackSource::kFileSamples
                                                      ? channel.back().real()
                                                      : -1.0f);
                    s.selected = block->selected;
                    shown.push_back(s);
                },
                Qt::QueuedConnection);
        connect(
            source, &BlockSource::blockWaiting, this,
            [this, source] {
                Samples block;
                if (!source->takeNewestBlock(block))
                    return;
                Shown s;
                s.single = block.empty() ? -1.0f : block.back().real();
                shown.push_back(s);
            },
            Qt::QueuedConnection);
    }
    // Holds array blocks and single blocks in the order they arrived, one entry per handed-on
    // block.
    std::vector<Shown> shown;  // test thread only
};

}  // namespace

// A folder recorded with every channel: each index's eight files come out
// as one block in channel order, beside a single-channel file played as
// before; an index missing channels is left out and said.
TEST(PlaybackSource, EightChannelIndicesPlayAsOneBlockInChannelOrder)
{
    // Indices 0 and 1 get all NUM_CHANNELS files with marker 10 × index + channel, so index 1
    // channel 3 reads 13. Index 2 has four channels, and index 3 is a single-channel file with
    // marker 99.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int index = 0; index < 2; ++index)
        for (int c = 0; c < NUM_CHANNELS; ++c)
            writeCapture(dir.filePath(channelCaptureName(index, c)), float(10 * index + c));
    for (int c = 0; c < 4; ++c)
        writeCapture(dir.filePath(channelCaptureName(2, c)), 50.0f);  // channels 4..7 missing
    writeCapture(dir.filePath(captureName(3)), 99.0f);

    const PlaybackSource::FolderScan scan = PlaybackSource::scanFolder(dir.path());
    // One entry per playable index, and for a channel set that entry is its channel-0 file. The
    // incomplete index 2 is dropped and reported as having only channels 0 to 3.
    ASSERT_EQ(scan.files.size(), 3);
    EXPECT_TRUE(scan.files[0].endsWith(channelCaptureName(0, 0)));
    EXPECT_TRUE(scan.files[1].endsWith(channelCaptureName(1, 0)));
    EXPECT_TRUE(scan.files[2].endsWith(captureName(3)));
    ASSERT_EQ(scan.problems.size(), 1);
    EXPECT_TRUE(scan.problems[0].contains(QStringLiteral("只有通道 0,1,2,3"))) << scan.problems[0].toStdString();
    // A single-channel file has no channel set. A complete set lists its files in channel order,
    // so entry 7 is the channel-7 file.
    EXPECT_EQ(PlaybackSource::channelFiles(scan.files[2]), QStringList());
    EXPECT_TRUE(PlaybackSource::channelFiles(scan.files[1]).at(7).endsWith(channelCaptureName(1, 7)));

    testing::internal::CaptureStdout();
    PlaybackSource source(QStringLiteral("回放"), dir.path(), scan.files, kFastPeriodMs);
    ArrayCollector collector(&source);
    source.setRxChannel(6);
    // 8 is out of range, so the channel stays 6. The blocks handed on must report 6 as selected.
    source.setRxChannel(8);  // ignored
    EXPECT_EQ(source.rxChannel(), 6);
    QString error;
    ASSERT_TRUE(source.launch(error));
    source.startReceive();
    // Each channel-set block reads NUM_CHANNELS whole files, so the bound here is 30 seconds.
    const bool enough = waitFor([&] { return collector.shown.size() >= 3; }, 30000);
    source.stopThreads();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(enough);

    for (int index = 0; index < 2; ++index) {
        const Shown& s = collector.shown[std::size_t(index)];
        ASSERT_EQ(s.channelFirsts.size(), std::size_t(NUM_CHANNELS)) << index;
        for (int c = 0; c < NUM_CHANNELS; ++c)
            EXPECT_EQ(s.channelFirsts[std::size_t(c)], float(10 * index + c)) << index << "/" << c;
        EXPECT_EQ(s.selected, 6);
    }
    EXPECT_TRUE(collector.shown[2].channelFirsts.empty());
    EXPECT_EQ(collector.shown[2].single, 99.0f);
}
