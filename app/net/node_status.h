#pragma once
// What the "节点状态" page shows of the UDP node: a plain snapshot taken on
// the window's thread, and its text.

#include "udp_socket.h"

#include <QStringList>

#include <cstdint>
#include <string>

struct UdpNodeStatus {
    UDP_Mode mode = MODE_CLIENT;
    bool socketOpen = false;
    unsigned short port = 0;  // the port of the current role, bound or not
    std::string broadcastAddress;
    std::string peerAddress;     // the other side last heard; empty: none yet
    std::int64_t peerAgeMs = -1; // how long ago; -1 when none
    std::uint64_t messagesSent = 0;
    std::uint64_t messagesReceived = 0;
    std::uint64_t saveCommandsSent = 0;
    std::uint64_t saveCommandsReceived = 0;  // accepted and acted on
    std::uint64_t saveCommandsIgnored = 0;   // from an address not trusted
};

// The page's lines, one fact per line.
QStringList formatNodeStatus(const UdpNodeStatus& status);
