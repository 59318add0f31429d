// A program of someone else's, built against an installed devlink: it opens
// board 0, reads its status register and receives one buffer.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "radar_device.h"

int main()
{
    devlink::RadarDevice dev;
    if (int r = dev.open("/dev/xdma0"); r < 0) {
        std::fprintf(stderr, "devlink_probe: open: %s\n", devlink::result_text(r));
        return 1;
    }
    std::uint32_t status = 0;
    const int reg = dev.read_reg(0x700, status);
    std::vector<unsigned char> buffer(4096);
    const std::int64_t got = dev.get_rx_stream()->recv(buffer.data(), buffer.size(), 0);
    std::printf("status register read: %d\n", reg);
    std::printf("received %lld bytes\n", static_cast<long long>(got));
    return reg == 0 && got > 0 ? 0 : 1;
}
