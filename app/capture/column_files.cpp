/*
 * Writes each of the eight columns of a sample matrix to its own file, building the whole file in
 * memory with putFloat before a single write. A column whose file cannot be opened or fully
 * written is reported and skipped, with any partial file removed, while the remaining columns
 * carry on.
 */
#include "column_files.h"

#include <QDebug>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kColumns = 8;

void putFloat(std::vector<uchar>& out, float v)
{
    // The float's bit pattern is copied rather than converted, so the exact IEEE bits are stored,
    // little-endian whatever the host.
    quint32 bits;
    std::memcpy(&bits, &v, 4);
    uchar b[4];
    qToLittleEndian<quint32>(bits, b);
    out.insert(out.end(), b, b + 4);
}

}  // namespace

void save_rx_matrix_as_columns(const QVector<QVector<std::complex<float>>>& matrix,
                               const QString& prefix)
{
    // Every row is checked, not just the first: a short later row would be
    // read past its end.
    const bool wellFormed =
        !matrix.isEmpty() && std::all_of(matrix.begin(), matrix.end(), [](const auto& row) {
            return row.size() == kColumns;
        });
    if (!wellFormed) {
        qWarning() << "rx_matrix 格式错误，必须是 N行×8列！";
        return;
    }
    for (int c = 0; c < kColumns; ++c) {
        const QString name = QString("%1_col%2.bin").arg(prefix).arg(c);
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qWarning() << "无法打开文件保存:" << name;
            continue;
        }
        std::vector<uchar> bytes;
        // Exact size: the 4-byte row count plus 8 bytes per row, so 1,000 rows give 8,004 bytes.
        bytes.reserve(4 + 8 * static_cast<std::size_t>(matrix.size()));
        uchar count[4];
        qToLittleEndian<quint32>(static_cast<quint32>(matrix.size()), count);
        bytes.insert(bytes.end(), count, count + 4);
        for (const auto& row : matrix) {
            putFloat(bytes, row[c].real());
            putFloat(bytes, row[c].imag());
        }
        const bool ok = file.write(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<qint64>(bytes.size())) ==
                            static_cast<qint64>(bytes.size()) &&
                        file.flush();
        if (!ok) {
            qWarning() << "写入文件失败:" << name << file.errorString();
            file.close();
            file.remove();
            continue;
        }
        qDebug() << "列" << c << "保存完毕 ->" << name;
    }
}
