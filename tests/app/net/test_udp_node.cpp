// A master and a slave on this host, on the protocol's ports, with the
// loopback broadcast address: nothing leaves 127.0.0.0/8.
#include "wait_until.h"
#include "console_capture.h"
#include "udp_broadcast.h"
#include "udp_node.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {


// A bare socket on a chosen loopback address, standing in for another host.
class LoopbackPeer {
public:
    // The address is zero-initialized, so the port is 0 and the kernel picks one; the node sees
    // this socket's address as the sender.
    explicit LoopbackPeer(const char* address)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &local.sin_addr);
        // ok() needs both the socket and the bind; if socket() failed, bind on -1 fails as well,
        // so bound alone would already say no.
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0;
    }
    ~LoopbackPeer() { ::close(fd); }
    bool ok() const { return fd >= 0 && bound; }

    // Sends to 127.0.0.1:port.
    void send(const std::string& payload, unsigned short port = udp::CLIENT_PORT) const
    {
        // A lost send is not reported here; the calling test notices it when its wait for the
        // handled message returns false.
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }

private:
    int fd = -1;
    bool bound = false;
};

class UdpNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Guard: a build or environment that points elsewhere must not send.
        ASSERT_EQ(udpBroadcastAddress().rfind("127.", 0), 0u) << udpBroadcastAddress();
    }

    // Being a fixture member, the capture is in place before the test body's nodes are built and
    // is still in place while they are destroyed, so their closing lines are captured too.
    ConsoleCapture console;
};

// Sends a marker from peer and waits until node has handled it, so that
// everything queued before it has been handled too.
bool drainThrough(UDPNode& node, const LoopbackPeer& peer)
{
    // The spy is attached before the marker is sent, so its emission cannot be missed.
    QSignalSpy handled(&node, &UDPNode::messageReceived);
    peer.send("MARKER");
    return waitUntil([&] {
        // Every recorded emission is searched, not just the last, because other messages may be
        // handled while waiting; the text is the signal's second argument.
        for (const QList<QVariant>& args : handled)
            if (args.at(1).toString() == QLatin1String("MARKER"))
                return true;
        return false;
    });
}

}  // namespace

TEST_F(UdpNodeTest, MasterAndSlaveExchangeLivenessWithoutWaitingInThePoll)
{
    UDPNode slave;
    ASSERT_TRUE(slave.init(MODE_CLIENT));
    UDPNode master;
    ASSERT_TRUE(master.init(MODE_SERVER));
    EXPECT_NE(console.out().find("UDP Client listening on port 9999\n"), std::string::npos);
    EXPECT_NE(console.out().find("UDP Server listening on port 8888\n"), std::string::npos);

    // The new master announces itself at once (the first exchange), then
    // once per poll. The slave never polls: it answers when its socket
    // reports the datagram.
    for (int poll = 0; poll <= 3; ++poll) {
        std::string message = "stale";
        if (poll > 0)
            master.runOnce(message);
        // One announcement at init plus one per runOnce: on poll 3 that makes 4 broadcasts, 4
        // replies, and so on.
        const int exchanges = poll + 1;
        // Checked without waiting, so the broadcast line is printed before init or runOnce
        // returns.
        EXPECT_EQ(console.countOut("[Server] Broadcast SERVER_ALIVE\n"), exchanges);
        // The master's receipt of the reply arrives asynchronously; requiring equality rather than
        // at least catches a slave that answers twice.
        ASSERT_TRUE(waitUntil([&] {
            return console.countOut("[Server] Received from 127.0.0.1: CLIENT_ALIVE\n") == exchanges;
        })) << console.out();
        // Once the master has the reply, the slave has already received the announcement and sent
        // its answer, so these need no wait.
        EXPECT_EQ(console.countOut("[Client] Received from 127.0.0.1: SERVER_ALIVE\n"), exchanges);
        EXPECT_EQ(console.countOut("[Client] Sent CLIENT_ALIVE to 127.0.0.1\n"), exchanges);
    }

    const UdpNodeStatus masterStatus = master.status();
    EXPECT_EQ(masterStatus.mode, MODE_SERVER);
    EXPECT_TRUE(masterStatus.socketOpen);
    EXPECT_EQ(masterStatus.port, 8888);
    EXPECT_EQ(masterStatus.peerAddress, "127.0.0.1");
    EXPECT_GE(masterStatus.peerAgeMs, 0);
    // Four announcements sent and four CLIENT_ALIVE replies received, matching the four exchanges
    // above.
    EXPECT_EQ(masterStatus.messagesSent, 4u);
    EXPECT_EQ(masterStatus.messagesReceived, 4u);
    const UdpNodeStatus slaveStatus = slave.status();
    EXPECT_EQ(slaveStatus.port, 9999);
    EXPECT_EQ(slaveStatus.peerAddress, "127.0.0.1");
    EXPECT_EQ(slaveStatus.messagesSent, 4u);
    EXPECT_EQ(slaveStatus.messagesReceived, 4u);
}

TEST_F(UdpNodeTest, MasterSaveMakesTheSlaveSaveAtOnce)
{
    UDPNode slave;
    ASSERT_TRUE(slave.init(MODE_CLIENT));
    UDPNode master;
    ASSERT_TRUE(master.init(MODE_SERVER));
    QSignalSpy saves(&slave, &UDPNode::saveCommandReceived);

    std::string message;
    master.runOnce(message);
    // Once the master has heard the reply, the slave has already heard the master, so the save
    // command below comes from a master it has on record.
    ASSERT_TRUE(waitUntil([&] { return master.status().peerAddress == "127.0.0.1"; }));

    EXPECT_TRUE(master.sendSaveButton());
    ASSERT_TRUE(waitUntil([&] { return saves.count() == 1; })) << console.out() << console.err();
    // The receipt line and the save line must be adjacent; the save line ends with a space before
    // the newline.
    EXPECT_NE(console.out().find("[Client] Received from 127.0.0.1: UDP_SaveButton_clicked\n"
                                 "[Client] Received save command \n"),
              std::string::npos)
        << console.out();
    EXPECT_EQ(master.status().saveCommandsSent, 1u);
    EXPECT_EQ(slave.status().saveCommandsReceived, 1u);
    EXPECT_EQ(slave.status().saveCommandsIgnored, 0u);
}

TEST_F(UdpNodeTest, SaveRightAfterBecomingMasterIsObeyed)
{
    // The operator switches to master and saves before the first poll's
    // broadcast; the slave may even have started after the switch, so that
    // the announcement made then went nowhere.
    for (const bool slaveFirst : {true, false}) {
        SCOPED_TRACE(slaveFirst ? "slave listening before the switch" : "slave started after the switch");
        UDPNode slave;
        UDPNode master;
        if (slaveFirst) {
            ASSERT_TRUE(slave.init(MODE_CLIENT));
        }
        // The master node is never given init; toggling a fresh node yields server mode and must
        // open its socket by itself.
        ASSERT_EQ(master.toggleMode(), MODE_SERVER);
        ASSERT_TRUE(master.status().socketOpen);
        // Here the slave starts after the switch, so it heard no announcement before the save, yet
        // the save must still be obeyed with none ignored.
        if (!slaveFirst) {
            ASSERT_TRUE(slave.init(MODE_CLIENT));
        }
        QSignalSpy saves(&slave, &UDPNode::saveCommandReceived);

        EXPECT_TRUE(master.sendSaveButton());
        ASSERT_TRUE(waitUntil([&] { return saves.count() == 1; })) << console.out() << console.err();
        EXPECT_EQ(slave.status().saveCommandsReceived, 1u);
        EXPECT_EQ(slave.status().saveCommandsIgnored, 0u);
        EXPECT_EQ(master.status().saveCommandsSent, 1u);
        // Shutting both down frees ports 9999 and 8888 before the next pass binds them again.
        master.shutdown();
        slave.shutdown();
    }
}

TEST_F(UdpNodeTest, ReceivedTextIsPrintedOneLineWithControlCharactersEscaped)
{
    UDPNode slave;
    ASSERT_TRUE(slave.init(MODE_CLIENT));
    LoopbackPeer peer("127.0.0.1");
    ASSERT_TRUE(peer.ok());

    struct Case {
        std::string payload;
        std::string printed;
    };
    // Control bytes, DEL and every byte from 0x80 up are printed as a backslash, x and two
    // lowercase hex digits (ESC is \x1b, newline \x0a); the backslash itself becomes \x5c, so
    // typed text such as \x41 cannot look like an escape.
    const Case cases[] = {
        {"\x1b[2J\x1b]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07"},
        {"one\n[12:00:00] forged line", "one\\x0a[12:00:00] forged line"},
        {"back\rover\ttab\x7f", "back\\x0dover\\x09tab\\x7f"},
        {"plain text, kept as it is", "plain text, kept as it is"},
        {"\xe4\xb8\xad", "\\xe4\\xb8\\xad"},
        {"a\\x41", "a\\x5cx41"},  // a written escape cannot pass for one made here
    };
    for (const Case& c : cases) {
        // A fresh spy per case, so a count of one means this very payload was handled.
        QSignalSpy handled(&slave, &UDPNode::messageReceived);
        peer.send(c.payload);
        ASSERT_TRUE(waitUntil([&] { return handled.count() == 1; }));
        // The signal keeps the text as received; only the console line is escaped.
        EXPECT_EQ(handled.at(0).at(1).toString(), QString::fromStdString(c.payload));
        EXPECT_NE(console.out().find("[Client] Received from 127.0.0.1: " + c.printed + "\n"), std::string::npos)
            << c.printed << "\n" << console.out();
    }
    // Searched over everything captured, not just the received lines: no raw control byte may
    // reach the console.
    for (const char control : {'\x1b', '\x07', '\r', '\t', '\x7f'})
        EXPECT_EQ(console.out().find(control), std::string::npos) << int(control);
    // Every newline must end a [Client] line or the listening line, so no payload, not even the
    // one holding a newline, added a line of its own.
    EXPECT_EQ(console.countOut("\n"), console.countOut("[Client] ") + console.countOut("UDP Client listening"));

    // The master's lines too.
    slave.shutdown();
    UDPNode master;
    ASSERT_TRUE(master.init(MODE_SERVER));
    QSignalSpy handled(&master, &UDPNode::messageReceived);
    // Sent to the server port; the printed line shows the trailing newline and escape sequence
    // escaped like the slave's.
    peer.send("CLIENT_ALIVE\n\x1b[31m", udp::SERVER_PORT);
    ASSERT_TRUE(waitUntil([&] { return handled.count() >= 1; }));
    EXPECT_NE(console.out().find("[Server] Received from 127.0.0.1: CLIENT_ALIVE\\x0a\\x1b[31m\n"), std::string::npos)
        << console.out();
}

TEST_F(UdpNodeTest, FailedReceiveIsReported)
{
    // A descriptor that polls readable but cannot be received from: the
    // receive itself fails, whichever side asks.
    for (const char* waitErrorText : {"select error\n", "select error or recvfrom failed\n"}) {
        // A pipe with one byte written polls readable, but recvfrom on it fails because it is not
        // a socket.
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_EQ(::write(fds[1], "x", 1), 1);
        // Only what this pass adds to stderr is compared, since earlier passes already wrote to
        // it.
        const std::string before = console.err();
        // A zero timeout; whichever wait-error text is passed, the failed receive prints the same
        // combined message and returns an empty address and text.
        const udp::Received received = udp::receiveDatagram(fds[0], 0, waitErrorText);
        EXPECT_TRUE(received.first.empty());
        EXPECT_TRUE(received.second.empty());
        EXPECT_EQ(console.err().substr(before.size()), "select error or recvfrom failed\n") << waitErrorText;
        ::close(fds[0]);
        ::close(fds[1]);
    }
}

TEST_F(UdpNodeTest, RoleSwitchFromInsideTheSaveHandlerIsSafe)
{
    // The recording started by a save command runs the event loop; the
    // operator may switch the role meanwhile, while the datagram that
    // started it is still being handled.
    UDPNode slave;
    ASSERT_TRUE(slave.init(MODE_CLIENT));
    UDPNode master;
    ASSERT_TRUE(master.init(MODE_SERVER));
    std::string message;
    master.runOnce(message);
    ASSERT_TRUE(waitUntil([&] { return master.status().peerAddress == "127.0.0.1"; }));
    master.shutdown();  // frees port 8888 for the slave's new role

    int saves = 0;
    // The handler runs the event loop before and after the switch, so toggleMode closes the client
    // socket while the handling of the datagram that raised the signal is still under way.
    QObject::connect(&slave, &UDPNode::saveCommandReceived, [&] {
        ++saves;
        QCoreApplication::processEvents();
        slave.toggleMode();
        QCoreApplication::processEvents();
    });
    LoopbackPeer peer("127.0.0.1");
    ASSERT_TRUE(peer.ok());
    peer.send(udp::SAVE_COMMAND);
    ASSERT_TRUE(waitUntil([&] { return saves == 1; }));
    EXPECT_EQ(slave.mode(), MODE_SERVER);
    EXPECT_TRUE(slave.status().socketOpen);

    // The new role's socket is watched: a reply to its broadcast arrives.
    const std::uint64_t heardBefore = slave.status().messagesReceived;
    // CLIENT_ALIVE goes to the server port, which the slave now holds in its new role.
    peer.send(udp::CLIENT_ALIVE, udp::SERVER_PORT);
    ASSERT_TRUE(waitUntil([&] { return slave.status().messagesReceived > heardBefore; }));
    EXPECT_EQ(slave.status().peerAddress, "127.0.0.1");
}

TEST_F(UdpNodeTest, SaveOnANodeInClientModeSendsNothing)
{
    UDPNode node;
    ASSERT_TRUE(node.init(MODE_CLIENT));
    QSignalSpy handled(&node, &UDPNode::messageReceived);
    QSignalSpy saves(&node, &UDPNode::saveCommandReceived);

    // A node in client mode refuses to send a save command and reports it with false.
    EXPECT_FALSE(node.sendSaveButton());

    LoopbackPeer peer("127.0.0.1");
    ASSERT_TRUE(peer.ok());
    // The marker goes to the slave port; had the refused save sent anything there, it would have
    // been handled as well and the count would exceed one.
    ASSERT_TRUE(drainThrough(node, peer));
    ASSERT_EQ(handled.count(), 1);  // only the marker reached the port a slave listens on
    EXPECT_EQ(saves.count(), 0);
    EXPECT_EQ(node.status().messagesSent, 0u);
    EXPECT_EQ(node.status().saveCommandsSent, 0u);
}

TEST_F(UdpNodeTest, SaveFromAnAddressThatIsNotTheMasterIsIgnored)
{
    UDPNode slave;
    ASSERT_TRUE(slave.init(MODE_CLIENT));
    QSignalSpy saves(&slave, &UDPNode::saveCommandReceived);
    LoopbackPeer stranger("127.0.0.2");
    ASSERT_TRUE(stranger.ok());

    // Before any master was heard.
    stranger.send(udp::SAVE_COMMAND);
    // Draining first makes sure the save command has been handled before the counters are read.
    ASSERT_TRUE(drainThrough(slave, stranger));
    EXPECT_EQ(saves.count(), 0);
    EXPECT_EQ(slave.status().saveCommandsIgnored, 1u);
    EXPECT_NE(console.out().find("[Client] Received from 127.0.0.2: UDP_SaveButton_clicked\n"), std::string::npos);
    // The datagram is still logged as received on stdout, while the refusal goes to stderr.
    EXPECT_NE(console.err().find("[Client] Ignored save command from 127.0.0.2"), std::string::npos);
    EXPECT_EQ(console.out().find("[Client] Received save command"), std::string::npos);

    // A master is heard at 127.0.0.1: the stranger is still not obeyed.
    UDPNode master;
    ASSERT_TRUE(master.init(MODE_SERVER));
    std::string message;
    master.runOnce(message);
    ASSERT_TRUE(waitUntil([&] { return slave.status().peerAddress == "127.0.0.1"; }));
    stranger.send(udp::SAVE_COMMAND);
    ASSERT_TRUE(drainThrough(slave, stranger));
    EXPECT_EQ(saves.count(), 0);
    EXPECT_EQ(slave.status().saveCommandsIgnored, 2u);

    // The master is.
    ASSERT_TRUE(master.sendSaveButton());
    ASSERT_TRUE(waitUntil([&] { return saves.count() == 1; }));
    EXPECT_EQ(slave.status().saveCommandsReceived, 1u);
}

TEST_F(UdpNodeTest, MessageIsCutAtTheLimitAndAtTheFirstNul)
{
    UDPNode slave;
    ASSERT_TRUE(slave.init(MODE_CLIENT));
    LoopbackPeer peer("127.0.0.1");
    ASSERT_TRUE(peer.ok());

    struct Case {
        std::string payload;
        std::string message;
    };
    // The received text is at most 1023 bytes (1500 and 1024 become 1023, 1023 stays whole) and
    // stops at the first NUL: abc, the 10 bytes before the NUL at index 10, and nothing at all for
    // a leading NUL.
    const Case cases[] = {
        {std::string(1500, 'x'), std::string(1023, 'x')},
        {std::string(1023, 'y'), std::string(1023, 'y')},
        {std::string(1024, 'z'), std::string(1023, 'z')},
        {std::string("abc\0def", 7), "abc"},
        {std::string(1100, 'w').replace(10, 1, 1, '\0'), std::string(10, 'w')},
        {std::string("\0SERVER_ALIVE", 13), ""},
    };
    for (const Case& c : cases) {
        QSignalSpy handled(&slave, &UDPNode::messageReceived);
        peer.send(c.payload);
        ASSERT_TRUE(waitUntil([&] { return handled.count() == 1; })) << c.payload.size();
        // The sender address is the signal's first argument.
        EXPECT_EQ(handled.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(handled.at(0).at(1).toString().toStdString(), c.message) << c.payload.size();
    }
    // "SERVER_ALIVE" after a NUL is not a liveness message: no reply was sent.
    EXPECT_EQ(slave.status().messagesSent, 0u);
}

TEST_F(UdpNodeTest, RunOnceHandlesWhatIsQueuedWithoutAnEventLoop)
{
    UDPNode slave;
    ASSERT_TRUE(slave.init(MODE_CLIENT));
    LoopbackPeer peer("127.0.0.1");
    ASSERT_TRUE(peer.ok());

    // The stale value shows that runOnce clears the message when nothing is queued.
    std::string message = "stale";
    slave.runOnce(message);
    EXPECT_EQ(message, "");

    peer.send("hello");
    // Loopback delivery is complete when sendto returns.
    slave.runOnce(message);
    EXPECT_EQ(message, "hello");
    EXPECT_NE(console.out().find("[Client] Received from 127.0.0.1: hello\n"), std::string::npos);
}

TEST_F(UdpNodeTest, RoleButtonTogglesBetweenTheRoles)
{
    UDPNode node;
    ASSERT_TRUE(node.init(MODE_CLIENT));
    // The button offers the other role: in client mode it offers to make this node the master.
    EXPECT_EQ(roleButtonText(node.mode()), QStringLiteral("设置该节点为主机"));

    EXPECT_EQ(node.toggleMode(), MODE_SERVER);
    EXPECT_EQ(roleButtonText(node.mode()), QStringLiteral("设置该节点为从机"));
    // Switching closes the old socket before the new one listens, so the old port is released
    // first.
    EXPECT_NE(console.out().find("Switching to SERVER mode...\n[Client] Socket closed.\n"
                                 "UDP Server listening on port 8888\n"),
              std::string::npos)
        << console.out();
    EXPECT_TRUE(node.status().socketOpen);

    EXPECT_EQ(node.toggleMode(), MODE_CLIENT);
    EXPECT_EQ(node.mode(), MODE_CLIENT);
    EXPECT_EQ(roleButtonText(node.mode()), QStringLiteral("设置该节点为主机"));
    EXPECT_NE(console.out().find("Switching to CLIENT mode...\n[Server] Socket closed.\n"
                                 "UDP Client listening on port 9999\n"),
              std::string::npos)
        << console.out();
    EXPECT_EQ(node.status().port, 9999);

    // Switching to the current mode does nothing at all.
    const std::string before = console.out();
    // switchMode to the mode already in use prints nothing and leaves the socket open.
    node.switchMode(MODE_CLIENT);
    EXPECT_EQ(console.out(), before);
    EXPECT_TRUE(node.status().socketOpen);
}

TEST_F(UdpNodeTest, SecondSlaveOnTheSamePortStaysClosed)
{
    UDPNode first;
    ASSERT_TRUE(first.init(MODE_CLIENT));
    UDPNode second;
    // Port 9999 is taken by the first slave, so init fails with bind failed, yet the mode stays
    // client.
    EXPECT_FALSE(second.init(MODE_CLIENT));
    EXPECT_NE(console.err().find("bind failed\n"), std::string::npos);
    EXPECT_EQ(second.mode(), MODE_CLIENT);
    EXPECT_FALSE(second.status().socketOpen);

    std::string message = "stale";
    // With no socket, runOnce still clears the message and reads nothing.
    second.runOnce(message);
    EXPECT_EQ(message, "");
    EXPECT_FALSE(second.sendSaveButton());
    // Closing a socket that never opened prints nothing.
    const std::string before = console.out();
    second.shutdown();
    EXPECT_EQ(console.out(), before);
}

TEST_F(UdpNodeTest, MasterWhosePortIsTakenSendsNothing)
{
    UDPNode first;
    ASSERT_TRUE(first.init(MODE_SERVER));
    // Counted after the first master's init, so any broadcast by the second node would raise the
    // count.
    const int announced = console.countOut("[Server] Broadcast SERVER_ALIVE\n");
    UDPNode second;
    second.switchMode(MODE_SERVER);  // the init result is not looked at
    EXPECT_EQ(second.mode(), MODE_SERVER);
    EXPECT_FALSE(second.status().socketOpen);

    std::string message;
    // A master without a socket broadcasts nothing on runOnce and sends no save command.
    second.runOnce(message);
    EXPECT_EQ(console.countOut("[Server] Broadcast SERVER_ALIVE\n"), announced);
    EXPECT_FALSE(second.sendSaveButton());
    EXPECT_EQ(second.status().messagesSent, 0u);
}

TEST(UdpFreeFunctions, StartUpAndCleanUp)
{
    // udp_init reports success with 0.
    EXPECT_EQ(udp_init(), 0);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    udp_close(fd);
    // fcntl F_GETFD on a closed descriptor returns -1, which shows udp_close closed it.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    udp_cleanup();
}
