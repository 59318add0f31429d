/*
 * Renders a node status snapshot as Chinese display lines: role, port and whether it is bound,
 * broadcast address, the peer and how long ago it was heard, and the message and save-command
 * counters.
 */
#include "node_status.h"

namespace {

QString ageText(std::int64_t ms)
{
    // Under a minute, the age is shown in seconds with one decimal: 1500 gives "1.5". Otherwise it
    // shows whole minutes plus leftover seconds: 125000 gives 2 and 5.
    if (ms < 60000)
        return QString::number(static_cast<double>(ms) / 1000.0, 'f', 1) + QStringLiteral(" 秒前");
    return QString::number(ms / 60000) + QStringLiteral(" 分 ") + QString::number((ms / 1000) % 60)
           + QStringLiteral(" 秒前");
}

QString count(std::uint64_t n)
{
    return QString::number(static_cast<qulonglong>(n));
}

}  // namespace

QStringList formatNodeStatus(const UdpNodeStatus& s)
{
    const bool master = s.mode == MODE_SERVER;
    QStringList lines;
    lines << (master ? QStringLiteral("角色：主机") : QStringLiteral("角色：从机"));
    lines << (s.socketOpen ? QStringLiteral("端口：%1（已绑定）").arg(s.port)
                           : QStringLiteral("端口：%1（未绑定）").arg(s.port));
    lines << QStringLiteral("广播地址：%1").arg(QString::fromStdString(s.broadcastAddress));

    // The peer always has the opposite role.
    const QString peerRole = master ? QStringLiteral("从机") : QStringLiteral("主机");
    // Either an empty address or a negative age counts as not heard yet.
    if (s.peerAddress.empty() || s.peerAgeMs < 0)
        lines << QStringLiteral("%1：尚未收到").arg(peerRole);
    else
        lines << QStringLiteral("%1：%2，%3").arg(peerRole, QString::fromStdString(s.peerAddress),
                                                  ageText(s.peerAgeMs));

    lines << QStringLiteral("消息：已发送 %1，已接收 %2").arg(count(s.messagesSent), count(s.messagesReceived));
    lines << QStringLiteral("保存命令：已发送 %1，已接收 %2，已忽略 %3")
                 .arg(count(s.saveCommandsSent), count(s.saveCommandsReceived), count(s.saveCommandsIgnored));
    return lines;
}
