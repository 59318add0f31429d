/*
 * Builds the node status page's text as a list of lines and shows it in one selectable,
 * fixed-width label. nodeStatusLines puts the node's own lines first, then a blank line and the
 * board's link, optical-link and temperature lines, and the frame counters only when the frame
 * report is known. receiveCalibrationLine turns a calibration's age into one coarse unit.
 * NodeStatusPage joins the lines with newlines and rewrites the label only when the joined text
 * has changed.
 */
#include "node_status_page.h"

#include "board_status.h"
#include "node_status.h"

#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Maps a link flag to "正常" when up and "断开" otherwise; nodeStatusLines replaces both with "失联"
// when the board is lost.
QString onOff(bool up)
{
    return up ? QStringLiteral("正常") : QStringLiteral("断开");
}
}  // namespace

QStringList nodeStatusLines(const UdpNodeStatus& node, const BoardStatus& board)
{
    // Delegates with a default-constructed FrameReport, so that default's known flag decides
    // whether any frame lines follow.
    return nodeStatusLines(node, board, FrameReport{});
}

QStringList nodeStatusLines(const UdpNodeStatus& node, const BoardStatus& board, const FrameReport& frames)
{
    // board.lost outranks every link flag, so a lost board shows "失联" on all three link lines even
    // if a stale flag still says up; the temperature line does not go through this.
    const auto state = [&](bool up) { return board.lost ? QStringLiteral("失联") : onOff(up); };
    QStringList lines = formatNodeStatus(node);
    // The empty entry becomes a blank line between the node block and the board block once the
    // lines are joined.
    lines << QString();
    lines << QStringLiteral("PCIe 链路：%1").arg(state(board.linkUp));
    lines << QStringLiteral("光纤链路 A：%1").arg(state(board.auroraA));
    lines << QStringLiteral("光纤链路 B：%1").arg(state(board.auroraB));
    lines << QStringLiteral("板卡温度：%1").arg(temperatureText(board.temperatureC));
    // Without a known frame report the list ends at the temperature line.
    if (!frames.known)
        return lines;
    // The cast picks QString::number's unsigned 64-bit overload for the uint64_t counters.
    const auto count = [](std::uint64_t n) { return QString::number(static_cast<qulonglong>(n)); };
    // dropped is optional: when it has no value the line shows "--" instead of a count, so an
    // unknown drop count is never shown as 0.
    lines << QStringLiteral("接收帧：已收 %1，坏帧 %2，丢帧 %3")
                 .arg(count(frames.received), count(frames.bad),
                      frames.dropped ? count(*frames.dropped) : QStringLiteral("--"));
    // Only the tooManyBad flag decides whether the warning appears; the "1%" is fixed text. The
    // numbers are the last second's totals, e.g. secondFrames 1000 and secondBad 15 read "最近一秒
    // 1000 帧中 15 帧校验失败".
    if (frames.tooManyBad)
        lines << QStringLiteral("警告：坏帧过多，最近一秒 %1 帧中 %2 帧校验失败（超过 1%）")
                     .arg(count(frames.secondFrames), count(frames.secondBad));
    return lines;
}

QString receiveCalibrationLine(const std::optional<ChannelCalibration>& applied,
                               std::chrono::system_clock::time_point now)
{
    if (!applied)
        return QStringLiteral("接收校准：无");
    // A calibration from a clock ahead of this one is as new as can be.
    const long long minutes =
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::minutes>(now - applied->made).count());
    QString age;
    // Negative ages are already clamped to 0. Traced: 0 min gives "不到 1 分钟前", 119 gives "119 分钟前",
    // 120 gives "2 小时前", 150 truncates to "2 小时前", 2879 gives "47 小时前" and 2880 gives "2 天前".
    if (minutes < 1)
        age = QStringLiteral("不到 1 分钟前");
    else if (minutes < 120)
        age = QStringLiteral("%1 分钟前").arg(minutes);
    else if (minutes < 48 * 60)
        age = QStringLiteral("%1 小时前").arg(minutes / 60);
    else
        age = QStringLiteral("%1 天前").arg(minutes / (24 * 60));
    return QStringLiteral("接收校准：%1").arg(age);
}

// The label is created as a child of page, so page owns it; the vertical layout is installed on
// page as well.
NodeStatusPage::NodeStatusPage(QWidget* page) : label(new QLabel(page))
{
    label->setObjectName(QStringLiteral("nodeStatusText"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The system's fixed-width font lines the text up in columns.
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(label);
}

void NodeStatusPage::show(const QStringList& lines)
{
    const QString text = lines.join(QLatin1Char('\n'));
    // setText is skipped when the joined text matches what is shown, so a poll that reports the
    // same state leaves the label alone.
    if (label->text() != text)
        label->setText(text);
}

QString NodeStatusPage::text() const
{
    // Returns what the label shows: the last text set through show, or the label's initial empty
    // text.
    return label->text();
}
