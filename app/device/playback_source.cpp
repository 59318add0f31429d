/*
 * Plays back a folder of capture files as a block source. scanFolder picks files by name and size.
 * The constructor derives each entry's channel-file list and SigMF metadata, keeping them at the
 * same indexes as files_. run, on the reader thread, takes one entry per period. It reads either a
 * single file into a reused vector for offerBlock, or the eight channel files of an index into a
 * pooled ArrayBlock emitted as arrayBlock. position, guarded by position_mutex, picks the next
 * entry and wraps after the last; startReceive resets it to zero.
 */
#include "playback_source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

namespace {

const char* const kPrefix = "[回放] ";

}  // namespace

PlaybackSource::FolderScan PlaybackSource::scanFolder(const QString& folder)
{
    FolderScan scan;
    const QDir dir(folder);
    if (!dir.exists()) {
        scan.problems << QStringLiteral("%1文件夹不存在: %2").arg(QString::fromUtf8(kPrefix), folder);
        return scan;
    }
    // Capture 1 is the stamp, 2 the index and 3 the optional channel; a name without a channel is
    // a single-channel file.
    static const QRegularExpression pattern(
        QStringLiteral("^data_(\\d{8}_\\d{6}_\\d{3})_idx(\\d+)(?:_ch(\\d+))?\\.bin$"));
    std::vector<std::pair<long long, QString>> found;
    // The channel files of each eight-channel index, by stamp and index.
    std::map<std::pair<QString, long long>, std::map<int, QString>> channels;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QRegularExpressionMatch match = pattern.match(entry.fileName());
        if (!match.hasMatch())
            continue;
        if (entry.size() != kFileBytes) {
            scan.problems << QStringLiteral("%1文件大小为 %2 字节，不是 %3 字节，跳过: %4")
                                 .arg(QString::fromUtf8(kPrefix))
                                 .arg(entry.size())
                                 .arg(kFileBytes)
                                 .arg(entry.filePath());
            continue;
        }
        if (match.captured(3).isEmpty())
            found.emplace_back(match.captured(2).toLongLong(), entry.filePath());
        else
            channels[{match.captured(1), match.captured(2).toLongLong()}][match.captured(3).toInt()] = entry.filePath();
    }
    for (const auto& block : channels) {
        // Map keys are unique, so size plus a count for each of 0..7 means the keys are exactly
        // 0..7. For example, channels 0..6 plus 8 fail the check even though there are eight of
        // them.
        bool whole = block.second.size() == std::size_t(NUM_CHANNELS);
        for (int c = 0; whole && c < NUM_CHANNELS; ++c)
            whole = block.second.count(c) == 1;
        if (whole) {
            found.emplace_back(block.first.second, block.second.at(0));
            continue;
        }
        QStringList present;
        for (const auto& channel : block.second)
            present << QString::number(channel.first);
        // For example, an index 3 with only channels 0..6 gives the line with "3" and
        // "0,1,2,3,4,5,6" and the first channel file's path.
        scan.problems << QStringLiteral("%1第 %2 组八通道文件不全（只有通道 %3），跳过: %4")
                             .arg(QString::fromUtf8(kPrefix))
                             .arg(block.first.second)
                             .arg(present.join(QLatin1Char(',')))
                             .arg(block.second.begin()->second);
    }
    // Single files were appended before the eight-channel indexes, so the stable sort keeps that
    // order among equal indexes.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& file : found)
        scan.files << file.second;
    if (scan.files.isEmpty())
        scan.problems << QStringLiteral("%1文件夹中没有可回放的采集文件 (data_*_idx*.bin, %2 字节): %3")
                             .arg(QString::fromUtf8(kPrefix))
                             .arg(kFileBytes)
                             .arg(folder);
    return scan;
}

QStringList PlaybackSource::channelFiles(const QString& channel0File)
{
    static const QRegularExpression channel0(QStringLiteral("_idx\\d+_ch0\\.bin$"));
    if (!channel0.match(channel0File).hasMatch())
        return {};
    // This removes the five characters of "0.bin", so ".../data_x_idx3_ch0.bin" becomes
    // ".../data_x_idx3_ch", and channels 0..7 are appended to it. The resulting paths are not
    // checked for existence here.
    const QString stem = channel0File.left(channel0File.size() - int(sizeof("0.bin") - 1));
    QStringList files;
    for (int c = 0; c < NUM_CHANNELS; ++c)
        files << stem + QString::number(c) + QStringLiteral(".bin");
    return files;
}

PlaybackSource::PlaybackSource(const QString& name, const QString& folder, const QStringList& files, int periodMs,
                               QObject* parent)
    : BlockSource(name, parent), folder_(folder), files_(files), periodMs(periodMs)
{
    for (const QString& file : files_) {
        channelFiles_.push_back(channelFiles(file));
        hasArray_ = hasArray_ || !channelFiles_.back().isEmpty();
        const std::string metaPath = sigmf::metaPathFor(file.toStdString());
        std::string error;
        // Every file gets one metadata entry and one error entry, even when it has no meta file,
        // so both vectors stay indexed like files_.
        if (QFileInfo::exists(QString::fromStdString(metaPath)))
            metadata_.push_back(sigmf::readMeta(metaPath, error));
        else
            metadata_.emplace_back();
        metadataErrors.push_back(error);
    }
}

void PlaybackSource::sayMetadata(int index)
{
    // insert fails for an index already seen, so the description is given at most once per index
    // for the life of the source.
    if (!described.insert(index).second)
        return;
    const std::string metaPath = sigmf::metaPathFor(files_[index].toStdString());
    const std::optional<sigmf::Recording>& meta = metadata_[std::size_t(index)];
    if (!meta) {
        // Missing metadata with no error means there was no meta file at all, and nothing is said.
        if (!metadataErrors[std::size_t(index)].empty())
            std::cerr << kPrefix << "元数据无法读取，按裸文件回放: " << metaPath << ": "
                      << metadataErrors[std::size_t(index)] << std::endl;
        return;
    }
    // The scale converts the unit; for example, a frequency of 2.4e9 with scale 1e6 prints "2400
    // MHz". The precision of 12 keeps whole-hertz digits.
    const auto text = [](const std::optional<double>& v, double scale, const char* unit) {
        if (!v)
            return std::string("未知");
        std::ostringstream s;
        s << std::setprecision(12) << *v / scale << " " << unit;
        return s.str();
    };
    std::cout << kPrefix << "元数据: 采样率 " << text(meta->sample_rate, 1, "Hz") << ", 中心频率 "
              << text(meta->frequency_hz, 1e6, "MHz") << ", 接收通道 "
              << (meta->rx_channel ? std::to_string(*meta->rx_channel) : std::string("未知")) << ": " << metaPath
              << std::endl;
    // The rate is compared exactly; a mismatch is only reported, and the file still plays.
    if (meta->sample_rate && *meta->sample_rate != SAMPLE_RATE_HZ)
        std::cerr << kPrefix << "元数据的采样率 " << text(meta->sample_rate, 1, "Hz") << " 不是处理链的 "
                  << static_cast<long long>(SAMPLE_RATE_HZ) << " Hz，仍按此处理: " << metaPath << std::endl;
}

PlaybackSource::~PlaybackSource()
{
    stopThreads();
}

bool PlaybackSource::launch(QString& error)
{
    if (isLaunched())
        return true;
    // An empty list fails the launch and starts no thread.
    if (files_.isEmpty()) {
        error = QStringLiteral("文件夹中没有可回放的采集文件: %1").arg(folder_);
        return false;
    }
    reader = std::thread([this] { run(); });
    setLaunched(true);
    return true;
}

void PlaybackSource::startReceive()
{
    // A second startReceive while playing returns here, so it does not restart from the first
    // file.
    if (life.state() == WorkerState::Running)
        return;
    {
        std::lock_guard<std::mutex> lock(position_mutex);
        // position is reset before life.run so that the reader's first step after the start reads
        // entry 0.
        position = 0;
    }
    if (!life.run())
        return;
    std::cout << kPrefix << "开始回放: " << folder_.toStdString() << " (" << files_.size() << " 个文件)"
              << std::endl;
}

void PlaybackSource::stopReceive()
{
    // The message is printed only when pause returns true, so stopThreads after an earlier
    // stopReceive adds nothing to the log.
    if (!life.pause())
        return;
    std::cout << kPrefix << "回放结束: " << folder_.toStdString() << std::endl;
}

void PlaybackSource::stopThreads()
{
    // The reader is paused first, then stopped and joined.
    stopReceive();
    stopAndJoin(life, reader);
}

std::vector<std::pair<const char*, WorkerLifecycle*>> PlaybackSource::workers() const
{
    // There is no reader lifecycle to report before the thread exists.
    if (!isLaunched())
        return {};
    return {{"reader", &life}};
}

void PlaybackSource::setRxChannel(int ch)
{
    // An out-of-range value leaves the earlier choice in place; the reader reads it at the next
    // eight-channel entry.
    if (ch >= 0 && ch < NUM_CHANNELS)
        selected = ch;
}

int PlaybackSource::rxChannel() const
{
    return hasArray_ ? selected.load() : -1;
}

bool PlaybackSource::showChannels(int index)
{
    // Paced playback can wait for the reader rather than drop a file; the
    // pool keeps memory at two blocks whatever the reader does. A block
    // coming back is not signalled, so the wait looks again every 5 ms.
    std::shared_ptr<ArrayBlock> block;
    while (!(block = pool.acquire()))
        if (life.waitUntil(WorkerLifecycle::Clock::now() + std::chrono::milliseconds(5)) != WorkerState::Running)
            return false;
    const QStringList& paths = channelFiles_[std::size_t(index)];
    // A channel that cannot be read whole ends the step with false, and the index is marked in
    // reportedBad just like a single file.
    for (int c = 0; c < NUM_CHANNELS; ++c) {
        std::vector<std::complex<float>>& samples = block->cf32[std::size_t(c)];
        QFile file(paths[c]);
        bool whole = file.open(QIODevice::ReadOnly);
        if (whole) {
            samples.resize(kFileSamples);
            // kFileBytes is kFileSamples times 8, one complex<float> of two 4-byte floats per
            // sample, read straight into the vector's storage.
            whole = file.read(reinterpret_cast<char*>(samples.data()), kFileBytes) == kFileBytes;
        }
        if (!whole) {
            if (reportedBad.insert(index).second)
                std::cerr << kPrefix << "无法读取完整的采集文件，跳过: " << paths[c].toStdString() << std::endl;
            return false;
        }
    }
    // A good read clears the mark, so a file that fails again later is reported again.
    reportedBad.erase(index);
    sayMetadata(index);
    // The channel is taken when the block is built, and serials count up from 1 per emitted block.
    block->selected = selected.load();
    block->serial = ++arraySerial;
    emit arrayBlock(ArrayBlockPtr(std::move(block)));
    std::cout << kPrefix << "显示文件 " << (index + 1) << "/" << files_.size() << " (八通道): "
              << files_[index].toStdString() << std::endl;
    return true;
}

bool PlaybackSource::showFile(int index, std::vector<std::complex<float>>& block)
{
    // Eight-channel entries leave `block` untouched.
    if (!channelFiles_[std::size_t(index)].isEmpty())
        return showChannels(index);
    const QString& path = files_[index];
    QFile file(path);
    bool whole = file.open(QIODevice::ReadOnly);
    if (whole) {
        // run passes the same vector every time, so after the first file the resize does not
        // reallocate.
        block.resize(kFileSamples);
        whole = file.read(reinterpret_cast<char*>(block.data()), kFileBytes) == kFileBytes;
    }
    if (!whole) {
        // Said once: a file that went away would otherwise fill the log five
        // times a second.
        if (reportedBad.insert(index).second)
            std::cerr << kPrefix << "无法读取完整的采集文件，跳过: " << path.toStdString() << std::endl;
        return false;
    }
    reportedBad.erase(index);
    sayMetadata(index);
    offerBlock(block);
    std::cout << kPrefix << "显示文件 " << (index + 1) << "/" << files_.size() << ": " << path.toStdString()
              << std::endl;
    return true;
}

void PlaybackSource::run()
{
    using Clock = WorkerLifecycle::Clock;
    // The vector lives across steps so its storage is reused.
    std::vector<std::complex<float>> block;
    life.started();
    for (;;) {
        WorkerState state = life.state();
        if (state == WorkerState::Idle) {
            // parked is set only around the idle wait. continue re-reads the state, so a stop
            // during the wait ends the loop.
            parked = true;
            state = life.waitWhileIdle();
            parked = false;
            continue;
        }
        if (state != WorkerState::Running)
            break;
        int index = 0;
        {
            std::lock_guard<std::mutex> lock(position_mutex);
            index = position;
            // launch refuses an empty list, so the modulo never divides by zero. With three files
            // the indexes go 0, 1, 2, 0 and so on.
            position = (position + 1) % files_.size();
        }

        const Clock::time_point begin = Clock::now();
        if (showFile(index, block))
            ++shown;
        const Clock::time_point end = Clock::now();
        // The step time includes any wait for a pooled block in showChannels.
        stepMicros = std::chrono::duration_cast<std::chrono::microseconds>(end - begin).count();

        // Paced from the start of the step, so reading does not stretch the period.
        life.waitUntil(begin + std::chrono::milliseconds(periodMs));
    }
    // This is reached only once the state is neither Idle nor Running.
    life.finished();
}
