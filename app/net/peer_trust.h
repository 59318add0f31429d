#pragma once
// Which save commands a slave obeys: a command makes it record (and fill its
// disk), so only the master it currently hears may give one.

#include <cstdint>
#include <string>

namespace udp {

// How long a "SERVER_ALIVE" vouches for its sender.
inline constexpr std::int64_t MASTER_TRUST_MS = 5000;

struct LastMaster {
    std::string address;          // sender of the latest "SERVER_ALIVE"; empty: none yet
    std::int64_t heardAtMs = -1;  // monotonic time it arrived
};

// True when sender is the address of the latest "SERVER_ALIVE" and that
// arrived at most MASTER_TRUST_MS before nowMs.
bool acceptsSaveCommand(const LastMaster& master, const std::string& sender, std::int64_t nowMs);

}  // namespace udp
