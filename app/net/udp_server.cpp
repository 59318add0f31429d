/*
 * Owns the master's one socket. init() opens and binds it once, sends and receives hand its
 * descriptor to the shared udp helpers, and closeSocket() or the destructor releases it. While the
 * socket is closed, those helpers return false or an empty pair.
 */
#include "udp_server.h"

#include <iostream>

UDPServer::UDPServer(std::string broadcastAddress, unsigned short port, unsigned short clientPort)
    : broadcast(std::move(broadcastAddress)), serverPort(port), peerPort(clientPort)
{
}

UDPServer::~UDPServer()
{
    if (sockfd >= 0)
        udp_close(sockfd);
}

bool UDPServer::init()
{
    if (sockfd >= 0)
        return true;
    sockfd = udp::openBoundSocket(serverPort, true);
    if (sockfd < 0)
        return false;
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_ANY);
    bound.sin_port = htons(serverPort);
    std::cout << "UDP Server listening on port " << serverPort << "\n" << std::flush;
    return true;
}

bool UDPServer::broadcastMessage(const std::string& text)
{
    return udp::sendText(sockfd, broadcast, peerPort, text);
}

udp::Received UDPServer::receiveMessage(int timeout_ms)
{
    return udp::receiveDatagram(sockfd, timeout_ms, "select error\n");
}

void UDPServer::closeSocket()
{
    if (sockfd < 0)
        return;
    udp_close(sockfd);
    // Marking the socket closed keeps the destructor from closing the number again.
    sockfd = -1;
    std::cout << "[Server] Socket closed.\n" << std::flush;
}
