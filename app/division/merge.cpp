#include "merge.h"

#include "folder_listing.h"
#include "number_fields.h"

#include <QDebug>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace fs = std::filesystem;

void merge_files(const std::string& folder, const std::string& output)
{
    merge_numbered_files(folder, output);
}

MergeStatus merge_numbered_files(const std::string& folder, const std::string& output,
                                 int* mergedCount)
{
    std::vector<std::string> names;
    if (!list_files_by_number(
            folder, [](const std::string& n) { return n.rfind("output_", 0) == 0; },
            [&](const std::string& n) { return merge_order_key((fs::path(folder) / n).string()); },
            names))
        return MergeStatus::FolderUnreadable;
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "无法创建合并文件: " << output << std::endl;
        return MergeStatus::OutputFailed;
    }
    std::error_code ec;
    const fs::path outPath = fs::absolute(output, ec);
    std::vector<char> chunk(1u << 20);
    int merged = 0;
    for (const auto& name : names) {
        const fs::path path = fs::path(folder) / name;
        // An output named like its inputs would otherwise be copied into
        // itself until the disk is full.
        if (fs::equivalent(path, outPath, ec))
            continue;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::cerr << "无法打开文件: " << path.string() << std::endl;
            continue;
        }
        while (in) {
            in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            out.write(chunk.data(), in.gcount());
        }
        if (!out) {
            std::cerr << "写入合并文件失败: " << output << std::endl;
            return MergeStatus::WriteFailed;
        }
        ++merged;
    }
    out.close();
    if (!out) {
        std::cerr << "写入合并文件失败: " << output << std::endl;
        return MergeStatus::WriteFailed;
    }
    if (mergedCount)
        *mergedCount = merged;
    std::cout << "文件合并完成，输出文件: " << output << std::endl;
    std::cout << "共合并 " << merged << " 个文件。" << std::endl;
    qDebug() << "共合并" << merged << "个文件。";
    return MergeStatus::Done;
}
