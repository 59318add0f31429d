#include "batch_recorder.h"

#include "batch_file.h"
#include "batch_stamp.h"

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
    if (::chmod(dir.c_str(), kDirectoryMode) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

double secondsBetween(const timespec& start, const timespec& end)
{
    return static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
}

std::string mebibytes(std::uint64_t bytes)
{
    return std::to_string(bytes >> 20) + " MiB";
}

// Clears the recording flag however record() is left.
class RecordingFlag {
public:
    explicit RecordingFlag(bool& flag) : flag(flag) { flag = true; }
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
    return std::uint64_t(st.f_bavail) * std::uint64_t(st.f_frsize);
}

BatchRecorder::BatchRecorder(std::string dataRoot) : root(std::move(dataRoot)) {}

BatchResult BatchRecorder::record(const BatchHooks& hooks)
{
    BatchResult result;
    if (recording) {
        result.outcome = BatchOutcome::Busy;
        return result;
    }
    RecordingFlag flag(recording);

    std::error_code ec;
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
    const std::optional<std::uint64_t> available =
        hooks.freeBytes ? hooks.freeBytes(root) : fileSystemFreeBytes(root);
    if (!available) {
        std::cerr << "无法查询剩余磁盘空间: " << root << "，继续保存" << std::endl;
    } else if (*available < kBatchBytesNeeded) {
        result.outcome = BatchOutcome::NoSpace;
        result.operatorMessage = "磁盘剩余空间不足：需要 " + mebibytes(kBatchBytesNeeded) + "，仅剩 " +
                                 mebibytes(*available) + "。本批次未保存。";
        std::cerr << "磁盘空间不足，未保存批次: " << root << " 剩余 " << mebibytes(*available) << "，需要 "
                  << mebibytes(kBatchBytesNeeded) << std::endl;
        return result;
    }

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
    for (int i = 0; i < kFiles; ++i) {
        if (hooks.cancelRequested && hooks.cancelRequested()) {
            result.outcome = BatchOutcome::Cancelled;
            std::cout << "用户取消了采集任务" << std::endl;
            break;
        }
        const std::string path =
            (fs::path(result.directory) /
             captureFileName(millisecondStamp(std::chrono::system_clock::now()), i)).string();
        timespec start {};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        hooks.newestBlock(block);
        if (block.size() < kFileSamples && !paddedNoted) {
            std::cout << "接收块只有 " << block.size() << " 个采样，文件以零补足 " << kFileSamples << " 个采样"
                      << std::endl;
            paddedNoted = true;
        }
        const std::string fileName = fs::path(path).filename().string();
        sigmf::Recording meta;
        meta.recorder = sigmf::varnexRecorder();
        meta.description = "varnex capture " + std::to_string(i + 1) + "/" + std::to_string(kFiles) +
                           " of batch " + result.stamp + ": the newest received block, " +
                           std::to_string(kFileSamples) + " samples";
        meta.dataset = fileName;
        meta.batch = result.stamp;
        meta.batch_index = i;
        meta.sample_count = kFileSamples;
        std::string fileStamp;
        int index = 0;
        if (sigmf::parseCaptureName(fileName, fileStamp, index))
            meta.datetime = sigmf::isoUtcFromStamp(fileStamp);
        if (hooks.describe)
            hooks.describe(meta);
        const std::string metaPath = sigmf::metaPathFor(path);
        bool metaWritten = false;
        std::string metaReason;

        CaptureFileResult written;
        const auto write = [&] {
            written = writeCaptureFile(path, block, kFileSamples, hooks.yield);
            if (written.status == CaptureFileResult::Written)
                metaWritten = sigmf::writeMeta(metaPath, meta, metaReason);
        };
        if (hooks.runWrite)
            hooks.runWrite(write);
        else
            write();
        if (written.status == CaptureFileResult::OpenFailed) {
            std::cerr << "无法打开文件: " << path << std::endl;
            ++result.failedFiles;
            continue;
        }
        if (written.status == CaptureFileResult::WriteFailed) {
            std::cerr << "写入文件失败，已删除: " << path << ": " << written.reason << std::endl;
            ++result.failedFiles;
            continue;
        }
        timespec end {};
        ::clock_gettime(CLOCK_MONOTONIC, &end);
        result.files.push_back(path);

        std::ostringstream elapsed;
        elapsed << std::fixed << std::setprecision(5) << secondsBetween(start, end);
        std::cout << "[" << (i + 1) << "/" << kFiles << "] 文件已存储到 " << path << std::endl;
        std::cout << "数据采集完成，耗时: " << elapsed.str() << "s" << std::endl;
        if (::chmod(path.c_str(), kFileMode) != 0)
            std::cerr << "无法设置文件权限: " << path << ": " << std::strerror(errno) << std::endl;
        // A capture file without its metadata is still a recording, as
        // before metadata existed: said, and the batch goes on.
        if (metaWritten) {
            result.metaFiles.push_back(metaPath);
            if (::chmod(metaPath.c_str(), kFileMode) != 0)
                std::cerr << "无法设置文件权限: " << metaPath << ": " << std::strerror(errno) << std::endl;
        } else {
            std::cerr << "无法写入元数据文件: " << metaPath << ": " << metaReason << std::endl;
        }

        if (hooks.progress)
            hooks.progress(static_cast<int>(static_cast<float>(i + 1) / static_cast<float>(kFiles) * 100.0f));
        if (hooks.pause)
            hooks.pause();
    }
    if (result.failedFiles == 0) {
        std::cout << "批次 [" << result.stamp << "] 保存完成！" << std::endl;
        return result;
    }
    // A batch with holes is not a recording to rely on: say so, and how much
    // of it exists, rather than report it done.
    const std::string written = std::to_string(kFiles) + " 个文件中写入了 " + std::to_string(result.files.size()) +
                                " 个，" + std::to_string(result.failedFiles) + " 个失败";
    std::cerr << "批次 [" << result.stamp << "] 保存未完成：" << written << std::endl;
    result.operatorMessage = "批次 " + result.stamp + " 保存未完成：" + written + "（" + result.directory +
                             "）。请检查磁盘空间与数据目录。";
    return result;
}
