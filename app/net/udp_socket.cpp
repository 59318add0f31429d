/*
 * Thin POSIX wrappers shared by both sides: a bound datagram socket, one sendto of a whole text to
 * a dotted-decimal address, and a receive that polls once, then reads without blocking and returns
 * the sender's address with the text. printableText prepares received text for one console line.
 */
#include "udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace udp {

Received receiveDatagram(int fd, int timeout_ms, const char* waitErrorText)
{
    if (fd < 0)
        return {};
    // poll rather than select: select cannot watch a descriptor at or above
    // FD_SETSIZE, which a long-running window with many files may hand out.
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
        // A negative timeout is treated as 0, so the poll never blocks indefinitely. An
        // interrupted poll is retried with the full timeout again.
        ready = ::poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        std::cerr << waitErrorText << std::flush;
        return {};
    }
    if (ready == 0)
        return {};

    // One byte beyond MAX_PAYLOAD is kept for the terminating NUL written below. The datagram
    // receive discards whatever a longer datagram carries past MAX_PAYLOAD.
    char buffer[MAX_PAYLOAD + 1];
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    ssize_t n;
    do {
        // MSG_DONTWAIT keeps the read from blocking should nothing be queued after all; EAGAIN or
        // EWOULDBLOCK then gives an empty result with no message.
        n = ::recvfrom(fd, buffer, MAX_PAYLOAD, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        std::cerr << "select error or recvfrom failed\n" << std::flush;
        return {};
    }
    // An empty datagram gives the same empty pair as no datagram at all.
    if (n <= 0)
        return {};
    buffer[n] = '\0';

    char address[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, address, sizeof(address));
    // The message ends at the first NUL, as a C string would.
    return {std::string(address), std::string(buffer)};
}

std::string printableText(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // For example "A\n" becomes "A\x0a" and a backslash becomes "\x5c", so every backslash in
        // the output starts an escape.
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            out += c;
            continue;
        }
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 0x0f];
    }
    return out;
}

bool sendText(int fd, const std::string& address, unsigned short port, const std::string& text)
{
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1)
        return false;
    const ssize_t n = ::sendto(fd, text.data(), text.size(), 0,
                               reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    return n == static_cast<ssize_t>(text.size());
}

int openBoundSocket(unsigned short port, bool broadcast)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::cerr << "socket creation failed\n" << std::flush;
        return -1;
    }
    if (broadcast) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) < 0) {
        std::cerr << "bind failed\n" << std::flush;
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace udp

int udp_init()
{
    return 0;
}

void udp_close(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

void udp_cleanup() {}
