#pragma once
// The "目标" table: the detections of one frame, strongest SNR first, one row
// each (序号, 距离 (m), 速度 (m/s), 功率 (dB), 信噪比 (dB)). It only shows
// what the frame holds. GUI thread only.

#include "radar_frame.h"

class QTableWidget;

class DetectionTable {
public:
    // Sets the table's columns and headers; the table belongs to the window.
    explicit DetectionTable(QTableWidget* table);

    void show(const RadarFrame& frame);
    QTableWidget* table() const { return table_; }

private:
    QTableWidget* table_;
};
