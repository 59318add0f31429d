#pragma once
// The "航迹" table: the tracks of one frame, one row each (批号, 状态, 距离 (m),
// 速度 (m/s), 方位角 (°), 信噪比 (dB), 持续帧数), confirmed and coasting
// tracks first, then tentative ones, each by identifier. It only shows what
// the frame holds. GUI thread only.

#include "radar_frame.h"

#include <QString>

class QTableWidget;

class TrackTable {
public:
    // Sets the table's columns and headers; the table belongs to the window.
    explicit TrackTable(QTableWidget* table);

    void show(const RadarFrame& frame);
    QTableWidget* table() const { return table_; }

private:
    QTableWidget* table_;
};

// "暂定", "确认", "外推": the operator's words for a track's status.
QString trackStatusText(TrackStatus status);
