/*
 * Slave-side UDP endpoint. It owns one socket on the client port, answers the master at the server
 * port, and closes the socket on destruction.
 */
#include "udp_client.h"

#include <iostream>

UDPClient::UDPClient(unsigned short port, unsigned short serverPort)
    : clientPort(port), peerPort(serverPort)
{
}

UDPClient::~UDPClient()
{
    if (sockfd >= 0)
        udp_close(sockfd);
}

bool UDPClient::init()
{
    // Repeated calls keep the open socket.
    if (sockfd >= 0)
        return true;
    sockfd = udp::openBoundSocket(clientPort, false);
    if (sockfd < 0)
        return false;
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_ANY);
    bound.sin_port = htons(clientPort);
    std::cout << "UDP Client listening on port " << clientPort << "\n" << std::flush;
    return true;
}

bool UDPClient::replyToServer(const std::string& address)
{
    return udp::sendText(sockfd, address, peerPort, udp::CLIENT_ALIVE);
}

udp::Received UDPClient::receiveMessage(int timeout_ms)
{
    return udp::receiveDatagram(sockfd, timeout_ms, "select error or recvfrom failed\n");
}

// sockfd is reset to -1 so that later calls and the destructor do not close the descriptor again.
void UDPClient::closeSocket()
{
    if (sockfd < 0)
        return;
    udp_close(sockfd);
    sockfd = -1;
    std::cout << "[Client] Socket closed.\n" << std::flush;
}
