#pragma once
// One workstation's part in recording together: a slave (client mode) that
// answers the master and records on its save command, or the master (server
// mode) that announces itself and sends that command.
//
// Lives on the window's thread and never blocks it: datagrams are read when
// the socket notifier reports them (the event loop must run), and runOnce()
// only sends the liveness broadcast and takes what is already queued.
//
// Threads: one, the thread the node lives on. Every member, the sockets
// included, is that thread's alone; nothing here locks, and no other
// thread may call in (a queued call may).
//
// Wiring in the window:
//   udp_node = new UDPNode(this);
//   if (!udp_node->init(MODE_CLIENT)) qWarning("UDP Node init failed");
//   connect(udp_node, &UDPNode::saveCommandReceived, <recording slot>);
//   status timer:   std::string message; udp_node->runOnce(message);
//   save button:    udp_node->sendSaveButton(); then record locally
//   role button:    udp_mode = udp_node->toggleMode();
//                   button->setText(roleButtonText(udp_mode));
//   status page:    formatNodeStatus(udp_node->status())

#include "node_status.h"
#include "peer_trust.h"
#include "udp_client.h"
#include "udp_server.h"
#include "udp_socket.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <string>

class QSocketNotifier;

// Text of the role button in mode: it names the role the next click selects
// ("设置该节点为主机" while a slave, "设置该节点为从机" while the master).
QString roleButtonText(UDP_Mode mode);

class UDPNode : public QObject {
    Q_OBJECT

public:
    // Broadcast address from udpBroadcastAddress(), the protocol's ports.
    explicit UDPNode(QObject* parent = nullptr);
    // Explicit address and ports (benchmarks use other ports).
    UDPNode(const std::string& broadcastAddress, unsigned short serverPort,
            unsigned short clientPort, QObject* parent = nullptr);
    ~UDPNode() override;

    // Records the mode and binds that side's socket; false when it could
    // not be bound (the node then stays in that mode with no socket). A
    // node that becomes master broadcasts "SERVER_ALIVE" at once.
    bool init(UDP_Mode mode);
    // Nothing when mode is current; else closes the current side, records
    // the mode and binds the new side.
    void switchMode(UDP_Mode mode);
    // Closes the socket of the current mode.
    void shutdown();
    // One status poll: in server mode broadcasts "SERVER_ALIVE"; in both
    // modes handles the datagrams already queued, without waiting. out gets
    // the last message handled by this call, or the empty string. A save
    // command is acted on through saveCommandReceived, never through out.
    void runOnce(std::string& out);
    // In server mode broadcasts "SERVER_ALIVE" and then
    // "UDP_SaveButton_clicked", and returns true when the command went out;
    // in client mode sends nothing and returns false.
    bool sendSaveButton();

    // The role button's action: prints "Switching to SERVER mode..." or
    // "Switching to CLIENT mode...", switches to the other mode and returns it.
    UDP_Mode toggleMode();

    UDP_Mode mode() const { return currentMode; }
    UdpNodeStatus status() const;

signals:
    // A slave accepted the master's save command; already printed
    // "[Client] Received save command ". Emitted on the node's thread.
    void saveCommandReceived();
    // Every datagram handled, its text as received (the console line
    // prints it through udp::printableText, one line per datagram).
    void messageReceived(const QString& sender, const QString& message);

private:
    void readPending();
    // Broadcasts "SERVER_ALIVE" and says so.
    void announce();
    void handle(const udp::Received& datagram);
    void watchSocket();
    void unwatchSocket();
    int currentSocket() const;
    std::int64_t nowMs() const { return clock.elapsed(); }

    UDP_Mode currentMode = MODE_CLIENT;
    UDPServer server;
    UDPClient client;
    QSocketNotifier* notifier = nullptr;
    QElapsedTimer clock;

    udp::LastMaster lastMaster;  // slave: whose save commands count
    std::string peerAddress;     // the other side last heard
    std::int64_t peerHeardAtMs = -1;
    std::uint64_t messagesSent = 0;
    std::uint64_t messagesReceived = 0;
    std::uint64_t saveCommandsSent = 0;
    std::uint64_t saveCommandsReceived = 0;
    std::uint64_t saveCommandsIgnored = 0;
    std::string lastHandledMessage;
};
