#pragma once
// Master side: one socket bound to the server port with broadcasting on.

#include "udp_socket.h"

#include <netinet/in.h>
#include <string>

class UDPServer {
public:
    // broadcastAddress: dotted-decimal IPv4 the master sends to; the ports
    // default to the protocol's and differ only in benchmarks.
    explicit UDPServer(std::string broadcastAddress,
                       unsigned short port = udp::SERVER_PORT,
                       unsigned short clientPort = udp::CLIENT_PORT);
    ~UDPServer();
    UDPServer(const UDPServer&) = delete;
    UDPServer& operator=(const UDPServer&) = delete;

    // Creates and binds the socket; false (socket closed) on failure.
    bool init();
    // Sends text to the broadcast address at the client port; false when
    // the socket is closed or the send failed.
    bool broadcastMessage(const std::string& text);
    // Waits up to timeout_ms (0: returns at once) for one datagram.
    udp::Received receiveMessage(int timeout_ms);
    // Closes the socket and prints "[Server] Socket closed."; nothing when
    // already closed.
    void closeSocket();

    int socketDescriptor() const { return sockfd; }
    unsigned short port() const { return serverPort; }
    const std::string& broadcastAddress() const { return broadcast; }

private:
    int sockfd = -1;
    sockaddr_in bound{};
    std::string broadcast;
    unsigned short serverPort;
    unsigned short peerPort;
};
