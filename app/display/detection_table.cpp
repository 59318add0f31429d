/*
 * Fills the detection table in descending SNR order and maps between table rows and detection
 * indices. rowOrder is recomputed from the frame on every call, so rows and indices agree only
 * when the same frame is passed to show and to the lookups.
 */
#include "detection_table.h"

#include "table_rows.h"

#include <QItemSelectionModel>
#include <QStringList>
#include <QTableWidget>

#include <algorithm>
#include <numeric>
#include <vector>

DetectionTable::DetectionTable(QTableWidget* table) : table_(table)
{
    const QStringList headers = {QStringLiteral("序号"),      QStringLiteral("距离 (m)"),
                                 QStringLiteral("速度 (m/s)"), QStringLiteral("功率 (dB)"),
                                 QStringLiteral("信噪比 (dB)"), QStringLiteral("方位角 (°)")};
    setUpReadOnlyTable(table_, headers);
    // At most one row can be selected, so the first selected row in selectedRow is the only one.
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
}

std::vector<int> DetectionTable::rowOrder(const RadarFrame& frame)
{
    const auto& detections = frame.detections;
    std::vector<int> order(detections.size());
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps equal SNRs in detection order: SNRs 10, 20, 10 give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return detections[static_cast<std::size_t>(a)].snr_db > detections[static_cast<std::size_t>(b)].snr_db;
    });
    return order;
}

int DetectionTable::detectionOfRow(const RadarFrame& frame, int row)
{
    if (row < 0 || row >= static_cast<int>(frame.detections.size()))
        return -1;
    // In that example, row 0 gives detection 1.
    return rowOrder(frame)[static_cast<std::size_t>(row)];
}

int DetectionTable::rowOfDetection(const RadarFrame& frame, int index)
{
    const std::vector<int> order = rowOrder(frame);
    const auto it = std::find(order.begin(), order.end(), index);
    // Linear search; an index outside the frame's detections gives -1.
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

void DetectionTable::show(const RadarFrame& frame)
{
    const std::vector<int> order = rowOrder(frame);
    // Setting the row count first trims rows left over from a frame with more detections.
    table_->setRowCount(static_cast<int>(order.size()));
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
        const Detection& d = frame.detections[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
        const QString azimuth = d.hasAzimuth ? QString::number(d.azimuth_deg, 'f', 1) : QStringLiteral("—");
        fillTableRow(table_, i,
                     {QString::number(i + 1), QString::number(d.range_m, 'f', 1), QString::number(d.velocity_mps, 'f', 2),
                      QString::number(d.power_db, 'f', 1), QString::number(d.snr_db, 'f', 1), azimuth});
    }
}

int DetectionTable::selectedRow() const
{
    const QItemSelectionModel* selection = table_->selectionModel();
    if (!selection)
        return -1;
    const QModelIndexList rows = selection->selectedRows();
    // No selection model and no selected row both give -1.
    return rows.isEmpty() ? -1 : rows.first().row();
}
