#include "detection_table.h"

#include <QHeaderView>
#include <QStringList>
#include <QTableWidget>

#include <algorithm>
#include <vector>

DetectionTable::DetectionTable(QTableWidget* table) : table_(table)
{
    const QStringList headers = {QStringLiteral("序号"), QStringLiteral("距离 (m)"), QStringLiteral("速度 (m/s)"),
                                 QStringLiteral("功率 (dB)"), QStringLiteral("信噪比 (dB)")};
    table_->setColumnCount(headers.size());
    table_->setHorizontalHeaderLabels(headers);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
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
        const QString cells[] = {QString::number(i + 1), QString::number(d.range_m, 'f', 1),
                                 QString::number(d.velocity_mps, 'f', 2), QString::number(d.power_db, 'f', 1),
                                 QString::number(d.snr_db, 'f', 1)};
        for (int c = 0; c < 5; ++c) {
            QTableWidgetItem* item = table_->item(i, c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                table_->setItem(i, c, item);
            }
            item->setText(cells[c]);
        }
    }
}
