/*
 * Writes vectors of unsigned words to files in two layouts. save_buffer uses QFile and writeLe32
 * to write a little-endian count followed by the words, stopping at the first failed write.
 * save_to_binary_file dumps the words' raw bytes through std::ofstream and throws on failure.
 */
#include "word_files.h"

#include <QDebug>
#include <QFile>
#include <QtEndian>

#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace {

bool writeLe32(QFile& file, std::uint32_t value)
{
    uchar bytes[4];
    qToLittleEndian<quint32>(value, bytes);
    return file.write(reinterpret_cast<const char*>(bytes), 4) == 4;
}

}  // namespace

void save_buffer(const QVector<unsigned int>& words, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "无法打开文件保存:" << fileName;
        return;
    }
    bool ok = writeLe32(file, static_cast<std::uint32_t>(words.size()));
    // The loop ends at the first short write; ok then stays false and the file is removed below.
    for (int i = 0; ok && i < words.size(); ++i)
        ok = writeLe32(file, words[i]);
    ok = ok && file.flush();
    if (!ok) {
        // A file that claims N words but holds fewer would be read as data.
        qWarning() << "写入文件失败:" << fileName << file.errorString();
        file.close();
        file.remove();
        return;
    }
    file.close();
    qDebug() << "保存完毕，文件名:" << fileName << ", 元素个数:" << words.size();
}

void save_to_binary_file(const std::vector<unsigned int>& words, const std::string& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("无法打开文件用于写入: " + path);
    out.write(reinterpret_cast<const char*>(words.data()),
              static_cast<std::streamsize>(words.size() * sizeof(unsigned int)));
    // Closing flushes the stream, so a failed write or flush shows in the state checked next.
    out.close();
    if (!out)
        throw std::runtime_error("写入文件失败: " + path);
}
