/*
 * Records one batch of kFiles capture indexes, each with SigMF metadata, into a time-stamped
 * folder under the data root. record refuses a concurrent call through the recording flag, makes
 * sure the root and batch folders exist with shared modes, and checks free space before writing
 * anything. For each index it takes the newest block, either every channel when newestChannels
 * delivers them or one from newestBlock. It then writes the data and metadata files, logs failures
 * file by file, and writes a collection for a complete multi-channel block. newestBlock must be
 * set whenever newestChannels is absent or may return false.
 */
#include "batch_recorder.h"

#include "batch_file.h"
#include "batch_stamp.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

namespace {

// Creation modes are narrowed by the umask, so these are applied afterwards with chmod.
constexpr mode_t kDirectoryMode = 0777;
constexpr mode_t kFileMode = 0666;

// Creates `dir` with its missing parents and sets its mode to 0777 whatever
// the umask, so a batch recorded by one account can be cleared by another.
// Returns false with the reason filled in.
bool makeSharedDirectory(const std::string& dir, std::string& reason)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        reason = ec.message();
        return false;
    }
    // Only dir itself is chmodded; parent folders created on the way keep the umask's mode.
    if (::chmod(dir.c_str(), kDirectoryMode) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

double secondsBetween(const timespec& start, const timespec& end)
{
    // The nanosecond difference may be negative and is added as a signed fraction: 5.9 s to 6.1 s
    // gives 1 − 0.8 = 0.2 s.
    return static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
}

std::string mebibytes(std::uint64_t bytes)
{
    // Shifting by 20 rounds down to whole MiB, so 1.9 MiB prints as 1 MiB.
    return std::to_string(bytes >> 20) + " MiB";
}

// Clears the recording flag however record() is left.
class RecordingFlag {
public:
    explicit RecordingFlag(bool& flag) : flag(flag) { flag = true; }
    // The destructor runs on every return from record, so a refusal or cancellation leaves the
    // recorder ready for the next batch.
    ~RecordingFlag() { flag = false; }
    RecordingFlag(const RecordingFlag&) = delete;
    RecordingFlag& operator=(const RecordingFlag&) = delete;

private:
    bool& flag;
};

}  // namespace

std::optional<std::uint64_t> fileSystemFreeBytes(const std::string& dir)
{
    struct statvfs st {};
    if (::statvfs(dir.c_str(), &st) != 0)
        return std::nullopt;
    // f_bavail counts blocks available to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes is 4096000 bytes.
    return std::uint64_t(st.f_bavail) * std::uint64_t(st.f_frsize);
}

BatchRecorder::BatchRecorder(std::string dataRoot) : root(std::move(dataRoot)) {}

BatchResult BatchRecorder::record(const BatchHooks& hooks)
{
    BatchResult result;
    // A call made while a batch runs, e.g. one re-entered from a hook, returns Busy at once and
    // leaves the running batch untouched.
    if (recording) {
        result.outcome = BatchOutcome::Busy;
        return result;
    }
    RecordingFlag flag(recording);

    std::error_code ec;
    // An error from exists is treated as absence, and makeSharedDirectory then reports the
    // underlying reason.
    if (!fs::exists(root, ec)) {
        std::string reason;
        if (!makeSharedDirectory(root, reason)) {
            result.outcome = BatchOutcome::NoDirectory;
            result.operatorMessage = "无法创建数据目录 " + root + "：" + reason + "，本批次未保存。";
            std::cerr << "无法创建数据目录: " << root << ": " << reason << std::endl;
            return result;
        }
        std::cout << "Directory created: " << root << std::endl;
    }

    // A batch that fills the disk would end in truncated files and starve
    // everything else writing there; refuse it whole instead.
    // A batch that may hold every channel must have room for all of them.
    const std::uint64_t needed = hooks.newestChannels ? kArrayBatchBytesNeeded : kBatchBytesNeeded;
    const std::optional<std::uint64_t> available =
        hooks.freeBytes ? hooks.freeBytes(root) : fileSystemFreeBytes(root);
    // If free space cannot be queried, the batch goes ahead rather than being refused.
    if (!available) {
        std::cerr << "无法查询剩余磁盘空间: " << root << "，继续保存" << std::endl;
    } else if (*available < needed) {
        result.outcome = BatchOutcome::NoSpace;
        result.operatorMessage = "磁盘剩余空间不足：需要 " + mebibytes(needed) + "，仅剩 " +
                                 mebibytes(*available) + "。本批次未保存。";
        std::cerr << "磁盘空间不足，未保存批次: " << root << " 剩余 " << mebibytes(*available) << "，需要 "
                  << mebibytes(needed) << std::endl;
        return result;
    }

    // The batch stamp names the folder; an existing folder of that name is used as it is, without
    // chmod.
    result.stamp = millisecondStamp(std::chrono::system_clock::now());
    result.directory = (fs::path(root) / result.stamp).string();
    if (!fs::exists(result.directory, ec)) {
        std::string reason;
        if (!makeSharedDirectory(result.directory, reason)) {
            result.outcome = BatchOutcome::NoDirectory;
            result.operatorMessage = "无法创建批次目录 " + result.directory + "：" + reason + "，本批次未保存。";
            std::cerr << "无法创建批次目录: " << result.directory << ": " << reason << std::endl;
            return result;
        }
    }

    if (hooks.started)
        hooks.started();
    bool paddedNoted = false;
    std::vector<std::complex<float>> block;
    std::array<std::vector<std::complex<float>>, NUM_CHANNELS> channels;
    // Cancellation is checked before each index; files already written stay, and the outcome
    // becomes Cancelled.
    for (int i = 0; i < kFiles; ++i) {
        if (hooks.cancelRequested && hooks.cancelRequested()) {
            result.outcome = BatchOutcome::Cancelled;
            std::cout << "用户取消了采集任务" << std::endl;
            break;
        }
        // Each index has its own stamp, used in its file names and its metadata datetime, apart
        // from the batch stamp.
        const std::string fileStamp = millisecondStamp(std::chrono::system_clock::now());
        timespec start {};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        // The files of this index: the selected channel alone, or every
        // receive channel of one block where the source delivers them.
        struct File {
            std::string path;
            const std::vector<std::complex<float>>* samples;
            int channel;  // -1: the single file of a single-channel recording
        };
        std::vector<File> files;
        // When newestChannels returns false for an index, that index falls back to one file from
        // newestBlock.
        if (hooks.newestChannels && hooks.newestChannels(channels)) {
            for (int c = 0; c < NUM_CHANNELS; ++c)
                files.push_back({(fs::path(result.directory) / channelCaptureFileName(fileStamp, i, c)).string(),
                                 &channels[std::size_t(c)], c});
        } else {
            hooks.newestBlock(block);
            files.push_back({(fs::path(result.directory) / captureFileName(fileStamp, i)).string(), &block, -1});
        }
        // Only the first file of an index is checked, and the note is printed once per batch;
        // writeCaptureFile pads with zeros either way.
        if (files.front().samples->size() < kFileSamples && !paddedNoted) {
            std::cout << "接收块只有 " << files.front().samples->size() << " 个采样，文件以零补足 " << kFileSamples
                      << " 个采样" << std::endl;
            paddedNoted = true;
        }
        // Fields common to the index are filled once and copied for each file; describe may change
        // them before the copies, and dataset is then set per file.
        sigmf::Recording base;
        base.recorder = sigmf::varnexRecorder();
        base.batch = result.stamp;
        base.batch_index = i;
        base.sample_count = kFileSamples;
        base.datetime = sigmf::isoUtcFromStamp(fileStamp);
        base.dataset = fs::path(files.front().path).filename().string();
        if (hooks.describe)
            hooks.describe(base);
        std::vector<sigmf::Recording> metas;
        for (const File& file : files) {
            sigmf::Recording meta = base;
            meta.dataset = fs::path(file.path).filename().string();
            meta.description = "varnex capture " + std::to_string(i + 1) + "/" + std::to_string(kFiles) +
                               " of batch " + result.stamp + ": the newest received block, " +
                               std::to_string(kFileSamples) + " samples";
            if (file.channel >= 0) {
                meta.rx_channel = file.channel;
                meta.description += ", receive channel " + std::to_string(file.channel) + " of " +
                                    std::to_string(NUM_CHANNELS);
            }
            metas.push_back(std::move(meta));
        }

        std::vector<CaptureFileResult> written(files.size());
        std::vector<char> metaWritten(files.size(), 0);
        std::vector<std::string> metaReasons(files.size());
        // The lambda only writes and stores outcomes in these vectors, and all logging comes after
        // it. runWrite must have finished write before it returns, because the results are read
        // right after.
        const auto write = [&] {
            for (std::size_t f = 0; f < files.size(); ++f) {
                // Metadata is written only beside a capture file that was written whole.
                written[f] = writeCaptureFile(files[f].path, *files[f].samples, kFileSamples, hooks.yield);
                if (written[f].status == CaptureFileResult::Written)
                    metaWritten[f] = sigmf::writeMeta(sigmf::metaPathFor(files[f].path), metas[f], metaReasons[f]);
            }
        };
        if (hooks.runWrite)
            hooks.runWrite(write);
        else
            write();
        timespec end {};
        ::clock_gettime(CLOCK_MONOTONIC, &end);

        std::vector<std::string> blockMetas;
        bool anyWritten = false;
        for (std::size_t f = 0; f < files.size(); ++f) {
            const std::string& path = files[f].path;
            const std::string metaPath = sigmf::metaPathFor(path);
            // A failed file counts against the batch but does not stop it; the remaining channels
            // and indexes are still attempted.
            if (written[f].status == CaptureFileResult::OpenFailed) {
                std::cerr << "无法打开文件: " << path << std::endl;
                ++result.failedFiles;
                continue;
            }
            if (written[f].status == CaptureFileResult::WriteFailed) {
                std::cerr << "写入文件失败，已删除: " << path << ": " << written[f].reason << std::endl;
                ++result.failedFiles;
                continue;
            }
            result.files.push_back(path);
            anyWritten = true;
            std::cout << "[" << (i + 1) << "/" << kFiles << "] 文件已存储到 " << path << std::endl;
            // A chmod failure is only logged; the file stays in result.files.
            if (::chmod(path.c_str(), kFileMode) != 0)
                std::cerr << "无法设置文件权限: " << path << ": " << std::strerror(errno) << std::endl;
            // A capture file without its metadata is still a recording, as
            // before metadata existed: said, and the batch goes on.
            if (metaWritten[f]) {
                result.metaFiles.push_back(metaPath);
                blockMetas.push_back(metaPath);
                if (::chmod(metaPath.c_str(), kFileMode) != 0)
                    std::cerr << "无法设置文件权限: " << metaPath << ": " << std::strerror(errno) << std::endl;
            } else {
                std::cerr << "无法写入元数据文件: " << metaPath << ": " << metaReasons[f] << std::endl;
            }
        }
        // The collection names one block's channels together, in channel
        // order, for tools that know SigMF; only a whole block gets one.
        if (files.size() > 1 && blockMetas.size() == files.size()) {
            const std::string collection =
                (fs::path(result.directory) / blockCollectionName(fileStamp, i)).string();
            std::string reason;
            if (sigmf::writeCollection(collection, blockMetas,
                                       "varnex block " + std::to_string(i) + " of batch " + result.stamp +
                                           ": every receive channel",
                                       reason)) {
                result.collections.push_back(collection);
                ::chmod(collection.c_str(), kFileMode);
            } else {
                std::cerr << "无法写入 SigMF 集合文件: " << collection << ": " << reason << std::endl;
            }
        }
        // An index of which nothing was written is no step of progress.
        if (!anyWritten)
            continue;
        std::ostringstream elapsed;
        elapsed << std::fixed << std::setprecision(5) << secondsBetween(start, end);
        std::cout << "数据采集完成，耗时: " << elapsed.str() << "s" << std::endl;

        // Progress is the percentage of indexes done: index 4 of 10 gives 5/10·100 = 50, and 1 of
        // 3 truncates to 33.
        if (hooks.progress)
            hooks.progress(static_cast<int>(static_cast<float>(i + 1) / static_cast<float>(kFiles) * 100.0f));
        // pause runs only after an index that wrote at least one file.
        if (hooks.pause)
            hooks.pause();
    }
    // A cancelled batch without failures also takes this path; its outcome stays Cancelled.
    if (result.failedFiles == 0) {
        std::cout << "批次 [" << result.stamp << "] 保存完成！" << std::endl;
        return result;
    }
    // A batch with holes is not a recording to rely on: say so, and how much
    // of it exists, rather than report it done.
    const int planned = hooks.newestChannels ? kFiles * NUM_CHANNELS : kFiles;
    // planned counts NUM_CHANNELS files per index whenever newestChannels is set, e.g. 10 indexes
    // with 8 channels gives 80.
    const std::string written = std::to_string(planned) + " 个文件中写入了 " + std::to_string(result.files.size()) +
                                " 个，" + std::to_string(result.failedFiles) + " 个失败";
    std::cerr << "批次 [" << result.stamp << "] 保存未完成：" << written << std::endl;
    result.operatorMessage = "批次 " + result.stamp + " 保存未完成：" + written + "（" + result.directory +
                             "）。请检查磁盘空间与数据目录。";
    return result;
}
