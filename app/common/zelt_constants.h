#pragma once
// Constants shared by every unit of varnex: frame geometry, capture sizes,
// waveform band and the board's device nodes and register addresses.

#include "kovra_frame_format.h"

#include <cstddef>

constexpr int NUM_CHANNELS = 8;
constexpr int NUM_DATA_POINTS = 4096;
constexpr int DATA_POINT_SIZE = 4;
constexpr int MARKER_SIZE = 32;
constexpr int BLOCK_SIZE = 131072;
constexpr int NUM_POINTS_PER_SYMBOL = 5000;
constexpr int NUM_DATASIZE_PER_SYMBOL = 4096;
constexpr int NUM_SYMBOL_PER_SLOT = 15;
constexpr int NUM_SLOT = 30;
constexpr int NUM_SYMBOL = 450;
constexpr int CHANNEL_DATA_SIZE = 1843200;
constexpr int CHANNEL_BUFFER_SIZE = 2250000;
constexpr long long RX_BUFFER_SIZE = 72000000;
constexpr long long TX_BUFFER_SIZE = 1920000000;

// The board's converter rate, and the length of one received block: the
// runtime, the workers, the loopback pace and the displays all count in these.
constexpr double SAMPLE_RATE_HZ = 30.72e6;
constexpr int RX_BLOCK_SAMPLES = 1048576;

constexpr float f0 = -1e7f;
constexpr float f1 = 1e7f;
inline constexpr const char* tx_signal_type = "LFM";
inline constexpr const char* data_path = "./data";

namespace DeviceConstants {
inline constexpr const char* XDMA_H2C_DEVICE = "/dev/xdma0_h2c_0";
inline constexpr const char* XDMA_C2H_DEVICE = "/dev/xdma0_c2h_0";
inline constexpr const char* XDMA_CONTROL_DEVICE = "/dev/xdma0_control";
inline constexpr const char* XDMA_USER_DEVICE = "/dev/xdma0_user";
// Register addresses as the register tool takes them. The map itself is
// the driver library's (kovra_frame_format.h); each name is checked against
// it below.
// The receive flow-control register: the board resets its DDR receive path
// on a 1-then-0 pulse written here.
inline constexpr const char* DDR_REG_ADDR = "0x0100";
// Raised by the DMA receive tool around each read, with DDR_REG_ADDR lowered.
inline constexpr const char* RX_STROBE_ADDR = "0x0200";
inline constexpr const char* AURORA_A_STATUS_ADDR = "0x0300";
inline constexpr const char* AURORA_B_STATUS_ADDR = "0x0400";
inline constexpr const char* FPGA_STATUS_ADDR_1 = "0x0500";
inline constexpr const char* FPGA_STATUS_ADDR_2 = "0x0600";
inline constexpr const char* STATUS_REG_ADDR = "0x0700";
// Card-to-host frames the board dropped because the host did not read them
// in time (a count that wraps at 2^32).
inline constexpr const char* C2H_DROPPED_ADDR = "0x0800";

// "0x0100" -> 0x100; 0 for anything else, which no check below expects.
constexpr unsigned registerOffset(const char* text)
{
    if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return 0;
    unsigned value = 0;
    for (const char* c = text + 2; *c; ++c) {
        const char d = *c;
        const int digit = d >= '0' && d <= '9'   ? d - '0'
                          : d >= 'a' && d <= 'f' ? d - 'a' + 10
                          : d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return 0;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}
static_assert(registerOffset(DDR_REG_ADDR) == KOVRA_REG_RX_FLOWCTRL);
static_assert(registerOffset(RX_STROBE_ADDR) == KOVRA_REG_RX_STROBE);
static_assert(registerOffset(AURORA_A_STATUS_ADDR) == KOVRA_REG_AURORA_A);
static_assert(registerOffset(AURORA_B_STATUS_ADDR) == KOVRA_REG_AURORA_B);
static_assert(registerOffset(FPGA_STATUS_ADDR_1) == KOVRA_REG_FPGA_STATUS_1);
static_assert(registerOffset(FPGA_STATUS_ADDR_2) == KOVRA_REG_FPGA_STATUS_2);
static_assert(registerOffset(STATUS_REG_ADDR) == KOVRA_REG_TEMPERATURE);
static_assert(registerOffset(C2H_DROPPED_ADDR) == KOVRA_REG_C2H_DROPPED);
}  // namespace DeviceConstants
