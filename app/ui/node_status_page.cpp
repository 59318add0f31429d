#include "node_status_page.h"

#include "board_status.h"
#include "node_status.h"

#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>

namespace {
QString onOff(bool up)
{
    return up ? QStringLiteral("正常") : QStringLiteral("断开");
}
}  // namespace

QStringList nodeStatusLines(const UdpNodeStatus& node, const BoardStatus& board)
{
    QStringList lines = formatNodeStatus(node);
    lines << QString();
    lines << QStringLiteral("PCIe 链路：%1").arg(onOff(board.linkUp));
    lines << QStringLiteral("光纤链路 A：%1").arg(onOff(board.auroraA));
    lines << QStringLiteral("光纤链路 B：%1").arg(onOff(board.auroraB));
    lines << QStringLiteral("板卡温度：%1").arg(temperatureText(board.temperatureC));
    return lines;
}

NodeStatusPage::NodeStatusPage(QWidget* page) : label(new QLabel(page))
{
    label->setObjectName(QStringLiteral("nodeStatusText"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(label);
}

void NodeStatusPage::show(const QStringList& lines)
{
    const QString text = lines.join(QLatin1Char('\n'));
    if (label->text() != text)
        label->setText(text);
}

QString NodeStatusPage::text() const
{
    return label->text();
}
