#pragma once
// Slave side: one socket bound to the client port.

#include "udp_socket.h"

#include <netinet/in.h>
#include <string>

class UDPClient {
public:
    explicit UDPClient(unsigned short port = udp::CLIENT_PORT,
                       unsigned short serverPort = udp::SERVER_PORT);
    ~UDPClient();
    UDPClient(const UDPClient&) = delete;
    UDPClient& operator=(const UDPClient&) = delete;

    // Creates and binds the socket; false (socket closed) on failure.
    bool init();
    // Sends "CLIENT_ALIVE" to address (dotted-decimal) at the server port.
    bool replyToServer(const std::string& address);
    // Waits up to timeout_ms (0: returns at once) for one datagram.
    udp::Received receiveMessage(int timeout_ms);
    // Closes the socket and prints "[Client] Socket closed."; nothing when
    // already closed.
    void closeSocket();

    int socketDescriptor() const { return sockfd; }
    unsigned short port() const { return clientPort; }

private:
    int sockfd = -1;
    sockaddr_in bound{};
    unsigned short clientPort;
    unsigned short peerPort;
};
