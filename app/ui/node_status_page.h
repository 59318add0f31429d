#pragma once
// The page "节点状态": the UDP node and the board at a glance, one line per
// fact, refreshed by the window's status poll.

#include "calibration.h"

#include <QStringList>

#include <chrono>
#include <optional>

class QLabel;
class QWidget;
struct BoardStatus;
struct FrameReport;
struct UdpNodeStatus;

// The page's lines: the node's, then the board's link, optical links and
// temperature (all "失联" while the board is lost), then the receive
// stream's frame counters when there is a board receiver, with a warning
// line while its bad frames are over the limit.
QStringList nodeStatusLines(const UdpNodeStatus& node, const BoardStatus& board);
QStringList nodeStatusLines(const UdpNodeStatus& node, const BoardStatus& board, const FrameReport& frames);

// Whether a receive calibration is applied, and how long ago it was made:
// "接收校准：无", or "接收校准：3 分钟前" (under a minute, minutes, then hours
// from two hours, days from two days).
QString receiveCalibrationLine(const std::optional<ChannelCalibration>& applied,
                               std::chrono::system_clock::time_point now);

class NodeStatusPage {
public:
    // Builds a read-only label inside `page`.
    explicit NodeStatusPage(QWidget* page);

    void show(const QStringList& lines);
    QString text() const;

private:
    QLabel* label;
};
