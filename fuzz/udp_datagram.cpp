// Datagrams from the network into a slave node, as another workstation (or
// anyone on the subnet) may send them: split at 0xFF bytes into up to eight
// datagrams, sent over loopback to a node bound to a port of its own, and
// taken in by its status poll. Its replies go back to the sender's socket,
// never to the protocol's ports.

#include "udp_node.h"

#include "fuzz_input.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace {

int boundLoopbackSocket(unsigned short& port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        __builtin_trap();
    port = ntohs(a.sin_port);
    return fd;
}

struct Bench {
    int argc = 1;
    char name[8] = "fuzz";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    unsigned short senderPort = 0;
    int sender = boundLoopbackSocket(senderPort);
    unsigned short nodePort = freePort();
    UDPNode node{"127.0.0.1", senderPort, nodePort};
    int saves = 0;

    Bench()
    {
        QObject::connect(&node, &UDPNode::saveCommandReceived, [this] { ++saves; });
        if (!node.init(MODE_CLIENT))
            __builtin_trap();
    }

    static unsigned short freePort()
    {
        unsigned short port = 0;
        close(boundLoopbackSocket(port));
        return port;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Bench* bench = new Bench;
    Bench& b = *bench;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(b.nodePort);

    const std::uint64_t before = b.node.status().messagesReceived;
    const int savesBefore = b.saves;
    int sent = 0, saveCommands = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size && sent < 8; ++i) {
        if (i < size && data[i] != 0xFF)
            continue;
        const std::size_t n = std::min<std::size_t>(i - start, 1500);
        if (sendto(b.sender, data + start, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
            static_cast<ssize_t>(n)) {
            ++sent;
            // The node reads a message up to its first NUL.
            if (std::strcmp(std::string(reinterpret_cast<const char*>(data + start), n).c_str(), udp::SAVE_COMMAND) == 0)
                ++saveCommands;
        }
        start = i + 1;
    }
    std::string out;
    for (int pass = 0; pass < 8; ++pass) {
        b.node.runOnce(out);
        if (b.node.status().messagesReceived - before >= static_cast<std::uint64_t>(sent))
            break;
    }
    // Whatever a datagram says, the node takes in no more than was sent and
    // records on no more save commands than were among them.
    if (b.node.status().messagesReceived - before > static_cast<std::uint64_t>(sent) ||
        b.saves - savesBefore > saveCommands)
        __builtin_trap();
    char reply[2048];
    while (recv(b.sender, reply, sizeof reply, MSG_DONTWAIT) > 0) {
    }
    return 0;
}
