/*
 * Fills the track table. show orders the frame's tracks with non-tentative ones first, and each
 * group by ascending id. It then sizes the table to match and writes seven formatted cells per row
 * through fillTableRow. trackStatusText supplies the status column's words.
 */
#include "track_table.h"

#include "table_rows.h"

#include <QStringList>
#include <QTableWidget>

#include <algorithm>
#include <vector>

QString trackStatusText(TrackStatus status)
{
    switch (status) {
    case TrackStatus::Tentative:
        return QStringLiteral("暂定");
    case TrackStatus::Confirmed:
        return QStringLiteral("确认");
    case TrackStatus::Coasting:
        return QStringLiteral("外推");
    }
    // A value outside the three enumerators gets an empty string.
    return QString();
}

TrackTable::TrackTable(QTableWidget* table) : table_(table)
{
    const QStringList headers = {QStringLiteral("批号"),        QStringLiteral("状态"),
                                 QStringLiteral("距离 (m)"),    QStringLiteral("速度 (m/s)"),
                                 QStringLiteral("方位角 (°)"),  QStringLiteral("信噪比 (dB)"),
                                 QStringLiteral("持续帧数")};
    setUpReadOnlyTable(table_, headers);
}

void TrackTable::show(const RadarFrame& frame)
{
    std::vector<const Track*> rows;
    for (const Track& t : frame.tracks)
        rows.push_back(&t);
    // ca is true for a non-tentative track. Example: tentative 3, confirmed 7 and coasting 5 sort
    // as 5, 7, 3. The stable sort keeps frame order among equal ids.
    std::stable_sort(rows.begin(), rows.end(), [](const Track* a, const Track* b) {
        const bool ca = a->status != TrackStatus::Tentative, cb = b->status != TrackStatus::Tentative;
        return ca != cb ? ca : a->id < b->id;
    });
    // Shrinking drops rows; growing adds empty rows, whose items fillTableRow creates.
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const Track& t = *rows[static_cast<std::size_t>(i)];
        // Range and SNR are shown to 1 decimal and velocity to 2. Azimuth is shown to 1 decimal,
        // or as "--" when the track has none.
        fillTableRow(table_, i,
                     {QString::number(t.id), trackStatusText(t.status), QString::number(t.range_m, 'f', 1),
                      QString::number(t.velocity_mps, 'f', 2),
                      t.hasAzimuth ? QString::number(t.azimuth_deg, 'f', 1) : QStringLiteral("--"),
                      QString::number(t.snr_db, 'f', 1), QString::number(t.age)});
    }
}
