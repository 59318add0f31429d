#pragma once
// The "目标" table: the detections of one frame, strongest SNR first, one row
// each (序号, 距离 (m), 速度 (m/s), 功率 (dB), 信噪比 (dB), 方位角 (°), the
// last "—" for a detection without an azimuth). It only shows what the
// frame holds. GUI thread only.

#include "radar_frame.h"

#include <vector>

class QTableWidget;

class DetectionTable {
public:
    // Sets the table's columns and headers; the table belongs to the window.
    explicit DetectionTable(QTableWidget* table);

    void show(const RadarFrame& frame);
    QTableWidget* table() const { return table_; }

    // The selected row; -1 for none. Rows stay selected from frame to
    // frame, so a row stands for the n-th strongest detection of each.
    int selectedRow() const;
    // Which of `frame`'s detections row `row` shows (-1 past its rows).
    static int detectionOfRow(const RadarFrame& frame, int row);
    // The row that shows detection `index` of `frame` (-1 for none).
    static int rowOfDetection(const RadarFrame& frame, int index);

private:
    static std::vector<int> rowOrder(const RadarFrame& frame);

    QTableWidget* table_;
};
