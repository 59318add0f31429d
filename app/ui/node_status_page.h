#pragma once
// The page "节点状态": the UDP node and the board at a glance, one line per
// fact, refreshed by the window's status poll.

#include <QStringList>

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

class NodeStatusPage {
public:
    // Builds a read-only label inside `page`.
    explicit NodeStatusPage(QWidget* page);

    void show(const QStringList& lines);
    QString text() const;

private:
    QLabel* label;
};
