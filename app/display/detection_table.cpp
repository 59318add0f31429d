#include "detection_table.h"

#include "table_rows.h"

#include <QStringList>
#include <QTableWidget>

#include <algorithm>
#include <vector>

DetectionTable::DetectionTable(QTableWidget* table) : table_(table)
{
    const QStringList headers = {QStringLiteral("序号"), QStringLiteral("距离 (m)"), QStringLiteral("速度 (m/s)"),
                                 QStringLiteral("功率 (dB)"), QStringLiteral("信噪比 (dB)")};
    setUpReadOnlyTable(table_, headers);
}

void DetectionTable::show(const RadarFrame& frame)
{
    std::vector<const Detection*> rows;
    for (const Detection& d : frame.detections)
        rows.push_back(&d);
    std::stable_sort(rows.begin(), rows.end(), [](const Detection* a, const Detection* b) { return a->snr_db > b->snr_db; });

    table_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const Detection& d = *rows[static_cast<std::size_t>(i)];
        fillTableRow(table_, i,
                     {QString::number(i + 1), QString::number(d.range_m, 'f', 1), QString::number(d.velocity_mps, 'f', 2),
                      QString::number(d.power_db, 'f', 1), QString::number(d.snr_db, 'f', 1)});
    }
}
