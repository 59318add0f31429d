/*
 * Cuts recordings into marked data blocks through scan_marked_stream. divide_file opens the input
 * as a raw descriptor and writes each block the scan hands over to one output stream. It records
 * whether opening, writing or reading failed. The other entry points choose the ScanRule, the
 * input and the output layout. divideNamed makes one Result_<field>.bin per recording in
 * Result_Div_r, extract_data writes one file per block, and extract_data_0220 writes one numbered
 * file. The folder variants join every data_*.bin into one Result.bin.
 */
#include "dividers.h"

#include "folder_listing.h"
#include "number_fields.h"
#include "zelt_constants.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char kShortBlockTight[] = "文件结尾，数据不足4096个数据点，跳过。";
const char kShortBlockSpaced[] = "文件结尾，数据不足 4096 个数据点，跳过。";

// Owns a read-only descriptor and closes it on destruction. Copying is disabled so it is closed
// exactly once.
class InputFd {
public:
    // O_CLOEXEC keeps the descriptor out of any child process started by exec.
    explicit InputFd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~InputFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    InputFd(const InputFd&) = delete;
    InputFd& operator=(const InputFd&) = delete;
    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Writes exactly BLOCK_SIZE bytes and reports whether the stream is still good.
bool writeBlock(std::ostream& out, const unsigned char* block)
{
    out.write(reinterpret_cast<const char*>(block), BLOCK_SIZE);
    return static_cast<bool>(out);
}

// A scan that ends on a read error must not read as a finished division.
void reportScanEnd(const ScanResult& r, const std::string& input, const char* shortText)
{
    if (r.end == ScanEnd::ShortBlock)
        std::cerr << shortText << std::endl;
    else if (r.end == ScanEnd::ReadFailed)
        std::cerr << "读取输入文件失败: " << input << " (" << std::strerror(r.error) << ")"
                  << std::endl;
}

// A short trailing block still counts as clean; only a failed open, a failed write or a read error
// do not.
bool finishedCleanly(const DivideOutcome& o)
{
    return o.opened && !o.writeFailed && o.scan.end != ScanEnd::ReadFailed;
}

void divideNamed(const std::string& name, const std::string& inputFolder, bool clearFirst)
{
    const std::size_t first = name.find('_');
    if (first == std::string::npos) {
        std::cerr << "文件名格式不正确，未找到第一个下划线。\n";
        return;
    }
    const std::size_t second = name.find('_', first + 1);
    if (second == std::string::npos) {
        std::cerr << "文件名格式不正确，未找到第二个下划线。\n";
        return;
    }
    // Example: "data_12_x.bin" has underscores at 4 and 7, giving the field "12".
    const std::string field = name.substr(first + 1, second - first - 1);
    if (!is_strict_number_field(field)) {
        std::cerr << "文件名中的第一个数字不是有效的数字: " << field << std::endl;
        return;
    }
    const std::string input = inputFolder + name;
    // Opened only so a missing input is reported before Result_Div_r is created or cleared;
    // divide_file opens it again.
    InputFd probe(input);
    if (!probe.ok()) {
        std::cerr << "无法打开输入文件: " << name << std::endl;
        return;
    }
    if (!ensure_folder("Result_Div_r", "无法创建 Result_Div_r 文件夹！", "Creat Result_Div_r OK "))
        return;
    // Only proc_one empties the folder first; extract_data_super adds to earlier results.
    if (clearFirst && !clear_regular_files("Result_Div_r"))
        return;
    const std::string resultName = "Result_" + field + ".bin";
    std::ofstream out("Result_Div_r/" + resultName, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "无法创建输出文件: Result.bin" << std::endl;
        return;
    }
    const DivideOutcome o =
        divide_file(input, out, ScanRule{MarkerKind::Pattern, 32, 4},
                    [&] { std::cout << "数据块提取并写入 " << resultName << std::endl; });
    out.close();
    if (o.writeFailed || !out) {
        std::cerr << "写入输出文件失败: " << resultName << std::endl;
        return;
    }
    reportScanEnd(o.scan, name, kShortBlockSpaced);
    if (finishedCleanly(o))
        std::cout << "数据提取完成！已保存为 Result.bin" << std::endl;
}

bool startsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

bool endsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

DivideOutcome divide_file(const std::string& input, std::ostream& output, const ScanRule& rule,
                          const std::function<void()>& onBlock, const ProgressFn& progress)
{
    DivideOutcome o;
    InputFd in(input);
    if (!in.ok())
        return o;
    o.opened = true;
    o.scan = scan_marked_stream(
        in.fd(), rule,
        [&](const unsigned char* block) {
            if (!writeBlock(output, block)) {
                o.writeFailed = true;
                // The first failed write ends the scan, so no block is written after a gap.
                return BlockAction::Stop;
            }
            // onBlock may be empty, for example from extract_data_0220.
            if (onBlock)
                onBlock();
            return BlockAction::StepBack;
        },
        progress);
    return o;
}

void extract_data(const std::string& path)
{
    InputFd in(path);
    if (!in.ok()) {
        std::cerr << "无法打开输入文件: " << path << std::endl;
        return;
    }
    std::uint64_t n = 0;
    bool writeFailed = false;
    const ScanResult r = scan_marked_stream(
        in.fd(), ScanRule{MarkerKind::Zero, 1, 4}, [&](const unsigned char* block) {
            // n grows for every block, even one whose file cannot be created, so numbers may skip.
            const std::string name = "../testData/output_" + std::to_string(n++) + ".bin";
            std::ofstream out(name, std::ios::binary | std::ios::trunc);
            if (!out) {
                std::cerr << "无法创建输出文件: " << name << std::endl;
                // A block whose file cannot be created is skipped, but scanning goes on.
                return BlockAction::NoStepBack;
            }
            writeBlock(out, block);
            out.close();
            if (!out) {
                // A block file cut short by a full disk would pass for data.
                std::cerr << "写入输出文件失败: " << name << std::endl;
                std::remove(name.c_str());
                writeFailed = true;
                return BlockAction::Stop;
            }
            return BlockAction::StepBack;
        });
    reportScanEnd(r, path, kShortBlockTight);
    // Completion is printed only when no write failed and the scan did not end on a read error.
    if (!writeFailed && r.end != ScanEnd::ReadFailed)
        std::cout << "数据提取完成！" << std::endl;
}

void extract_data_0220(std::string path, int n)
{
    InputFd probe(path);
    if (!probe.ok()) {
        std::cerr << "无法打开输入文件: " << path << std::endl;
        return;
    }
    const std::string outName = "output_" + std::to_string(n) + ".bin";
    std::ofstream out(outName, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "无法创建输出文件: " << outName << std::endl;
        return;
    }
    // No per-block message and no progress callback.
    const DivideOutcome o = divide_file(path, out, ScanRule{MarkerKind::Zero, 1, 1});
    out.close();
    if (o.writeFailed || !out) {
        std::cerr << "写入输出文件失败: " << outName << std::endl;
        return;
    }
    reportScanEnd(o.scan, path, kShortBlockTight);
    if (finishedCleanly(o))
        std::cout << "文件 " << path << " 提取完成，已提取 " << o.scan.blocks << " 个数据块。"
                  << std::endl;
}

void extract_data_super(const std::string& name)
{
    divideNamed(name, "data/", false);
}

void proc_one(const std::string& name)
{
    divideNamed(name, "../data/", true);
}

void extract_data_from_file(const std::string& path, std::ostream& output)
{
    const DivideOutcome o =
        divide_file(path, output, ScanRule{MarkerKind::Zero, 32, 4},
                    [] { std::cout << "数据块提取并写入 Result.bin。" << std::endl; });
    // The output stream belongs to the caller and is neither opened nor closed here.
    if (!o.opened) {
        std::cerr << "无法打开输入文件: " << path << std::endl;
        return;
    }
    if (o.writeFailed) {
        std::cerr << "写入输出文件失败: Result.bin" << std::endl;
        return;
    }
    // No completion message here; the folder variant prints one at the end.
    reportScanEnd(o.scan, path, kShortBlockSpaced);
}

void extract_data_from_folder(const std::string& folder)
{
    // The folder is read before the result is created, so a missing folder
    // leaves an earlier Result.bin as it was.
    std::vector<std::string> names;
    const auto isRecording = [](const std::string& n) {
        return startsWith(n, "data_") && endsWith(n, ".bin");
    };
    // A listing failure returns before Result.bin is touched.
    if (!list_files_by_number(folder, isRecording, extract_number_from_filename, names))
        return;
    if (!ensure_folder("../Result_Div", "无法创建 Result_Div 文件夹！", "Creat OK "))
        return;
    std::ofstream out("../Result_Div/Result.bin", std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "无法创建输出文件: Result.bin" << std::endl;
        return;
    }
    for (const auto& name : names) {
        std::cout << "正在处理文件: " << name << std::endl;
        extract_data_from_file(folder + "/" + name, out);
        // out's state carries across files, so the loop stops after the first file whose writes
        // failed.
        if (!out)
            return;  // the write failure has been reported
    }
    std::cout << "数据提取完成！已保存为 Result.bin" << std::endl;
}

void process_files()
{
    std::vector<std::string> names;
    const auto isRecording = [](const std::string& n) {
        // Needs the "data_" prefix and ".bin" anywhere in the name.
        return startsWith(n, "data_") && n.find('_') != std::string::npos &&
               n.find(".bin") != std::string::npos;
    };
    if (!list_files_by_number("data", isRecording, extract_number_from_filename, names))
        return;
    for (const auto& name : names) {
        std::cout << "filename is " << name << std::endl;
        // Each file goes through divideNamed with "data/" and without clearing, so Result_Div_r
        // gathers one result per recording.
        extract_data_super(name);
    }
    std::cout << "所有文件处理完成！" << std::endl;
}
