/*
 * Obeys save commands only from the latest master, within its trust window.
 */
#include "peer_trust.h"

namespace udp {

bool acceptsSaveCommand(const LastMaster& master, const std::string& sender, std::int64_t nowMs)
{
    if (master.address.empty() || master.heardAtMs < 0 || sender != master.address)
        return false;
    const std::int64_t age = nowMs - master.heardAtMs;
    // A master heard at 1000 is trusted at 6000 but not at 6001.
    return age >= 0 && age <= MASTER_TRUST_MS;
}

}  // namespace udp
