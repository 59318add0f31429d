/*
 * Turns files and folders into one list of files: a file stays as given, while a folder is
 * searched recursively for *.bin files that are then sorted by name or by their batch index. The
 * first input that does not exist sets error and returns an empty list.
 */
#include "inputs.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace {

// N of "..._idxN.bin", or -1.
long batchIndex(const std::string& path)
{
    // The digits after the last "_idx"; for example cap_idx12.bin gives 12, and a name without
    // digits there gives -1.
    const std::size_t at = path.rfind("_idx");
    if (at == std::string::npos)
        return -1;
    char* end = nullptr;
    const long n = std::strtol(path.c_str() + at + 4, &end, 10);
    return end && end != path.c_str() + at + 4 ? n : -1;
}

}  // namespace

std::vector<std::string> expandInputs(const std::vector<std::string>& inputs, FileOrder order, std::string& error)
{
    std::vector<std::string> files;
    for (const std::string& input : inputs) {
        const QFileInfo info(QString::fromStdString(input));
        if (!info.exists()) {
            error = input + ": no such file or folder";
            return {};
        }
        if (!info.isDir()) {
            files.push_back(input);
            continue;
        }
        std::vector<std::string> found;
        QDirIterator it(info.filePath(), {QStringLiteral("*.bin")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.push_back(it.next().toStdString());
        if (order == FileOrder::Index)
            std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
                // Sorting by index and then by path puts idx2 before idx10, which name order would
                // reverse; files without an index (-1) come first.
                return std::make_tuple(batchIndex(a), a) < std::make_tuple(batchIndex(b), b);
            });
        else
            std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}
