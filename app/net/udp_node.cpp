#include "udp_node.h"

#include "udp_broadcast.h"

#include <QSocketNotifier>

#include <iostream>

namespace {

// Bounds the work one notifier activation or poll does, so that a flood of
// datagrams cannot hold the window's thread; the rest waits for the next.
constexpr int MAX_DATAGRAMS_PER_PASS = 64;

}  // namespace

UDPNode::UDPNode(QObject* parent)
    : UDPNode(udpBroadcastAddress(), udp::SERVER_PORT, udp::CLIENT_PORT, parent)
{
}

UDPNode::UDPNode(const std::string& broadcastAddress, unsigned short serverPort,
                 unsigned short clientPort, QObject* parent)
    : QObject(parent),
      server(broadcastAddress, serverPort, clientPort),
      client(clientPort, serverPort)
{
    clock.start();
}

UDPNode::~UDPNode()
{
    delete notifier;
    notifier = nullptr;
}

int UDPNode::currentSocket() const
{
    return currentMode == MODE_SERVER ? server.socketDescriptor() : client.socketDescriptor();
}

bool UDPNode::init(UDP_Mode mode)
{
    currentMode = mode;
    const bool ok = mode == MODE_SERVER ? server.init() : client.init();
    if (ok)
        watchSocket();
    // A slave obeys only a master it has heard lately: a new master says so
    // at once rather than at its first poll, so that a save pressed right
    // after the switch counts.
    if (ok && mode == MODE_SERVER)
        announce();
    return ok;
}

void UDPNode::announce()
{
    if (server.broadcastMessage(udp::SERVER_ALIVE))
        ++messagesSent;
    std::cout << "[Server] Broadcast SERVER_ALIVE\n" << std::flush;
}

void UDPNode::switchMode(UDP_Mode mode)
{
    if (mode == currentMode)
        return;
    shutdown();
    currentMode = mode;
    init(mode);
}

void UDPNode::shutdown()
{
    unwatchSocket();
    if (currentMode == MODE_SERVER)
        server.closeSocket();
    else
        client.closeSocket();
    // Trust and the peer belong to the role just left.
    lastMaster = {};
    peerAddress.clear();
    peerHeardAtMs = -1;
}

void UDPNode::watchSocket()
{
    unwatchSocket();
    const int fd = currentSocket();
    if (fd < 0)
        return;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &UDPNode::readPending);
}

void UDPNode::unwatchSocket()
{
    if (!notifier)
        return;
    // The notifier may be the sender of the slot we are in (a role switch
    // made from a slot that runs inside a save started by a datagram).
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

void UDPNode::readPending()
{
    for (int i = 0; i < MAX_DATAGRAMS_PER_PASS; ++i) {
        const udp::Received datagram = currentMode == MODE_SERVER ? server.receiveMessage(0)
                                                                  : client.receiveMessage(0);
        if (datagram.first.empty())
            return;
        handle(datagram);
    }
}

void UDPNode::handle(const udp::Received& datagram)
{
    const std::string& sender = datagram.first;
    const std::string& message = datagram.second;
    ++messagesReceived;
    lastHandledMessage = message;

    if (currentMode == MODE_SERVER) {
        std::cout << "[Server] Received from " << sender << ": " << udp::printableText(message) << "\n"
                  << std::flush;
        if (message == udp::CLIENT_ALIVE) {
            peerAddress = sender;
            peerHeardAtMs = nowMs();
        }
        emit messageReceived(QString::fromStdString(sender), QString::fromStdString(message));
        return;
    }

    std::cout << "[Client] Received from " << sender << ": " << udp::printableText(message) << "\n" << std::flush;
    emit messageReceived(QString::fromStdString(sender), QString::fromStdString(message));
    if (message == udp::SERVER_ALIVE) {
        lastMaster = {sender, nowMs()};
        peerAddress = sender;
        peerHeardAtMs = lastMaster.heardAtMs;
        if (client.replyToServer(sender))
            ++messagesSent;
        std::cout << "[Client] Sent CLIENT_ALIVE to " << sender << "\n" << std::flush;
    } else if (message == udp::SAVE_COMMAND) {
        if (!udp::acceptsSaveCommand(lastMaster, sender, nowMs())) {
            ++saveCommandsIgnored;
            std::cerr << "[Client] Ignored save command from " << sender
                      << ": no SERVER_ALIVE from it in the last "
                      << udp::MASTER_TRUST_MS / 1000 << " s\n" << std::flush;
            return;
        }
        ++saveCommandsReceived;
        std::cout << "[Client] Received save command " << "\n" << std::flush;
        emit saveCommandReceived();
    }
}

void UDPNode::runOnce(std::string& out)
{
    lastHandledMessage.clear();
    if (currentMode == MODE_SERVER && server.socketDescriptor() >= 0)
        announce();
    // Whatever the notifier has not yet taken (no event loop ran since it
    // arrived) is handled here, without waiting for more.
    readPending();
    out = lastHandledMessage;
}

QString roleButtonText(UDP_Mode mode)
{
    return mode == MODE_SERVER ? QStringLiteral("设置该节点为从机") : QStringLiteral("设置该节点为主机");
}

UDP_Mode UDPNode::toggleMode()
{
    const UDP_Mode next = currentMode == MODE_CLIENT ? MODE_SERVER : MODE_CLIENT;
    std::cout << (next == MODE_SERVER ? "Switching to SERVER mode...\n" : "Switching to CLIENT mode...\n")
              << std::flush;
    switchMode(next);
    return next;
}

bool UDPNode::sendSaveButton()
{
    if (currentMode != MODE_SERVER || server.socketDescriptor() < 0)
        return false;
    // The liveness message just before the command vouches for it even when
    // the last poll's broadcast was lost or the slave started since: the
    // slave handles the two in order.
    announce();
    if (!server.broadcastMessage(udp::SAVE_COMMAND))
        return false;
    ++messagesSent;
    ++saveCommandsSent;
    return true;
}

UdpNodeStatus UDPNode::status() const
{
    UdpNodeStatus s;
    s.mode = currentMode;
    s.socketOpen = currentSocket() >= 0;
    s.port = currentMode == MODE_SERVER ? server.port() : client.port();
    s.broadcastAddress = server.broadcastAddress();
    if (peerHeardAtMs >= 0) {
        s.peerAddress = peerAddress;
        s.peerAgeMs = nowMs() - peerHeardAtMs;
    }
    s.messagesSent = messagesSent;
    s.messagesReceived = messagesReceived;
    s.saveCommandsSent = saveCommandsSent;
    s.saveCommandsReceived = saveCommandsReceived;
    s.saveCommandsIgnored = saveCommandsIgnored;
    return s;
}
