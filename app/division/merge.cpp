/*
 * Concatenates the "output_" files of a folder into one output in numeric order. merge_files is
 * the skipping form of merge_numbered_files. That function lists the members, refuses an output
 * that is one of them, and writes through a ReplacementFile that is committed only after every
 * member was copied. Every early return therefore leaves the temporary for the ReplacementFile
 * destructor to unlink, and an existing output stays unchanged.
 */
#include "merge.h"

#include "folder_listing.h"
#include "number_fields.h"
#include "replacement_file.h"

#include <QDebug>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace fs = std::filesystem;

void merge_files(const std::string& folder, const std::string& output)
{
    merge_numbered_files(folder, output, UnreadableMember::Skip);
}

MergeOutcome merge_numbered_files(const std::string& folder, const std::string& output,
                                  UnreadableMember policy)
{
    MergeOutcome r;
    std::vector<std::string> names;
    if (!list_files_by_number(
            folder, [](const std::string& n) { return n.rfind("output_", 0) == 0; },
            [&](const std::string& n) { return merge_order_key((fs::path(folder) / n).string()); },
            names)) {
        r.status = MergeStatus::FolderUnreadable;
        return r;
    }
    // Replacing a member with the merge would lose what it held.
    for (const auto& name : names) {
        const std::string path = (fs::path(folder) / name).string();
        // same_file compares device and inode, so a link or another spelling of a member's path is
        // caught too; an output that does not exist yet never matches.
        if (same_file(path, output)) {
            std::cerr << "合并文件不能是被合并的文件: " << output << std::endl;
            r.status = MergeStatus::OutputIsMember;
            r.member = path;
            return r;
        }
    }
    ReplacementFile file(output);
    std::ofstream& out = file.stream();
    // ok() is false when the target is a folder or not writable, or when no temporary could be
    // created.
    if (!file.ok() || !out) {
        std::cerr << "无法创建合并文件: " << output << std::endl;
        r.status = MergeStatus::OutputFailed;
        return r;
    }
    std::vector<char> chunk(1u << 20);
    for (const auto& name : names) {
        const std::string path = (fs::path(folder) / name).string();
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            const int error = errno;
            std::cerr << "无法打开文件: " << path << std::endl;
            if (policy == UnreadableMember::Skip)
                continue;
            r.status = MergeStatus::MemberUnreadable;
            r.member = path;
            r.error = error;
            return r;
        }
        // Cleared so that a read error that leaves errno unset is reported as EIO.
        errno = 0;
        // The last, partial chunk is still written: read sets failure at the end, but gcount holds
        // the bytes it did read, and the loop stops after writing them.
        while (in) {
            in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            out.write(chunk.data(), in.gcount());
        }
        // Under Skip, a read error is only reported; the part already copied stays in the output,
        // and the member still counts as merged.
        if (in.bad()) {
            const int error = errno ? errno : EIO;
            std::cerr << "读取文件失败: " << path << std::endl;
            if (policy == UnreadableMember::Fail) {
                r.status = MergeStatus::MemberUnreadable;
                r.member = path;
                r.error = error;
                return r;
            }
        }
        // A failed write stops the merge under either policy.
        if (!out) {
            std::cerr << "写入合并文件失败: " << output << std::endl;
            r.status = MergeStatus::WriteFailed;
            return r;
        }
        ++r.merged;
    }
    if (!file.commit()) {
        std::cerr << "写入合并文件失败: " << output << std::endl;
        r.status = MergeStatus::WriteFailed;
        return r;
    }
    std::cout << "文件合并完成，输出文件: " << output << std::endl;
    std::cout << "共合并 " << r.merged << " 个文件。" << std::endl;
    qDebug() << "共合并" << r.merged << "个文件。";
    return r;
}
