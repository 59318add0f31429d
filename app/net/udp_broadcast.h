#pragma once
// Where the master's broadcasts go.

#include <string>

// The address compiled in (CMake cache variable ZELT_UDP_BROADCAST).
std::string udpBuildBroadcastAddress();

// The address to use: ZELT_UDP_BROADCAST from the environment when it holds
// dotted-decimal IPv4 text, else the compiled-in one. An unusable value is
// reported on standard error and not used.
std::string udpBroadcastAddress();
