/*
 * Picks the broadcast target: the environment's value if it parses as IPv4, else the compiled one.
 */
#include "udp_broadcast.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <iostream>

std::string udpBuildBroadcastAddress()
{
    return ZELT_UDP_BROADCAST_BUILD;
}

std::string udpBroadcastAddress()
{
    const char* fromEnvironment = std::getenv("ZELT_UDP_BROADCAST");
    if (fromEnvironment && *fromEnvironment) {
        in_addr parsed{};
        // inet_pton returns 1 only for valid dotted-decimal text.
        if (::inet_pton(AF_INET, fromEnvironment, &parsed) == 1)
            return fromEnvironment;
        std::cerr << "[UDP] ZELT_UDP_BROADCAST is not an IPv4 address, using "
                  << ZELT_UDP_BROADCAST_BUILD << "\n" << std::flush;
    }
    return udpBuildBroadcastAddress();
}
