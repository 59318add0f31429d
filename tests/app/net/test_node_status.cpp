// Which save commands a slave obeys, and the node status page's text.
#include "node_status.h"
#include "peer_trust.h"
#include "udp_broadcast.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(PeerTrust, SaveCommandOnlyFromTheMasterHeardWithinFiveSeconds)
{
    // Each case pairs the slave's record of the last master (address and time heard, in
    // milliseconds) with a sender address and the current time.
    struct Case {
        const char* what;
        udp::LastMaster master;
        const char* sender;
        std::int64_t now;
        bool accepted;
    };
    // Worked limits: heard at 1000, a command at 6000 is 5000 ms old and accepted, at 6001 it is
    // 5001 ms old and refused; a clock reading before the record (999) is refused rather than
    // treated as age zero.
    const Case cases[] = {
        {"never heard a master", {}, "127.0.0.1", 1000, false},
        {"the master, just now", {"127.0.0.1", 1000}, "127.0.0.1", 1000, true},
        {"the master, 5 s ago", {"127.0.0.1", 1000}, "127.0.0.1", 6000, true},
        {"the master, 5.001 s ago", {"127.0.0.1", 1000}, "127.0.0.1", 6001, false},
        {"another host", {"127.0.0.1", 1000}, "127.0.0.2", 1500, false},
        {"empty sender", {"127.0.0.1", 1000}, "", 1500, false},
        {"clock behind the record", {"127.0.0.1", 1000}, "127.0.0.1", 999, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(udp::acceptsSaveCommand(c.master, c.sender, c.now), c.accepted) << c.what;
}

TEST(NodeStatusPage, LinesForEachRoleAndPeerState)
{
    // A slave with a bound socket, a heard master and every counter set, so each line of the page
    // has a value to show.
    UdpNodeStatus slave;
    slave.mode = MODE_CLIENT;
    slave.socketOpen = true;
    slave.port = 9999;
    slave.broadcastAddress = "127.255.255.255";
    slave.peerAddress = "127.0.0.1";
    slave.peerAgeMs = 2400;
    slave.messagesSent = 3;
    slave.messagesReceived = 5;
    slave.saveCommandsReceived = 1;
    slave.saveCommandsIgnored = 2;
    // The lines come in a fixed order: role, port with bound state, broadcast address, peer,
    // message counts, save command counts; 2400 ms is shown as 2.4 seconds, and a slave labels its
    // peer as the master.
    EXPECT_EQ(formatNodeStatus(slave),
              QStringList({QStringLiteral("角色：从机"), QStringLiteral("端口：9999（已绑定）"),
                           QStringLiteral("广播地址：127.255.255.255"),
                           QStringLiteral("主机：127.0.0.1，2.4 秒前"),
                           QStringLiteral("消息：已发送 3，已接收 5"),
                           QStringLiteral("保存命令：已发送 0，已接收 1，已忽略 2")}));

    // socketOpen and the peer are left at their defaults, so the port is shown as not bound and
    // the peer line reads as not yet received, still within six lines.
    UdpNodeStatus master;
    master.mode = MODE_SERVER;
    master.port = 8888;
    master.broadcastAddress = "127.255.255.255";
    master.saveCommandsSent = 4;
    const QStringList lines = formatNodeStatus(master);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("角色：主机"));
    EXPECT_EQ(lines[1], QStringLiteral("端口：8888（未绑定）"));
    EXPECT_EQ(lines[3], QStringLiteral("从机：尚未收到"));
    EXPECT_EQ(lines[5], QStringLiteral("保存命令：已发送 4，已接收 0，已忽略 0"));

    master.peerAddress = "127.0.0.1";
    // 125000 ms is shown in minutes and seconds: 2 minutes 5 seconds.
    master.peerAgeMs = 125000;
    EXPECT_EQ(formatNodeStatus(master)[3], QStringLiteral("从机：127.0.0.1，2 分 5 秒前"));
}

TEST(BroadcastAddress, EnvironmentOverridesTheBuildValueWhenItIsAnAddress)
{
    // The value is copied into a std::string because setenv may invalidate the pointer getenv
    // returned; it is restored at the end so later tests see the environment as it was.
    const char* before = std::getenv("ZELT_UDP_BROADCAST");
    const std::string saved = before ? before : "";

    setenv("ZELT_UDP_BROADCAST", "127.1.2.255", 1);
    EXPECT_EQ(udpBroadcastAddress(), "127.1.2.255");
    // Anything but a bare dotted IPv4 address (empty, a name, an octet above 255, an address with
    // a port) falls back to the build-time address.
    for (const char* bad : {"", "lab-subnet", "127.0.0.256", "127.0.0.1:9999"}) {
        setenv("ZELT_UDP_BROADCAST", bad, 1);
        EXPECT_EQ(udpBroadcastAddress(), udpBuildBroadcastAddress()) << '"' << bad << '"';
    }

    if (before)
        setenv("ZELT_UDP_BROADCAST", saved.c_str(), 1);
    else
        unsetenv("ZELT_UDP_BROADCAST");
}
