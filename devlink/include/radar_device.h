#pragma once
// One XDMA board reached through its three character nodes: base + "_c2h_0",
// base + "_h2c_0" and base + "_user" (for example base "/dev/xdma0").
//
// RadarDevice owns the three descriptors and is move-only. Streamers handed
// out by get_rx_stream/get_tx_stream borrow a descriptor; once the device is
// closed (or destroyed) they fail with -EBADF. Not thread-safe: one thread
// uses a device and its streamers at a time.

#include "devlink_result.h"
#include "rx_streamer.h"
#include "tx_streamer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace devlink {

class RadarDevice {
public:
    RadarDevice() = default;
    ~RadarDevice();

    RadarDevice(const RadarDevice&) = delete;
    RadarDevice& operator=(const RadarDevice&) = delete;
    // The source is left closed; assignment closes this device's own nodes
    // first, and self-assignment changes nothing.
    RadarDevice(RadarDevice&& other) noexcept;
    RadarDevice& operator=(RadarDevice&& other) noexcept;

    // Closes whatever is open, then opens the three nodes read-write in the
    // order c2h, h2c, user. Returns 0, or minus the errno of the open that
    // failed (then nothing stays open).
    int open(const std::string& base);
    void close();
    bool is_open() const { return open_; }

    // 32-bit little-endian register at byte `offset` of the user node.
    // 0; kErrNotOpen; minus errno; kErrShortTransfer for fewer than 4 bytes.
    int read_reg(uint32_t offset, uint32_t& value);
    int write_reg(uint32_t offset, uint32_t value);

    // A new streamer on this device's node, or empty when not open.
    std::shared_ptr<RxStreamer> get_rx_stream();
    std::shared_ptr<TxStreamer> get_tx_stream();

    // Closes every open descriptor and clears the open flag.
    void close_all_fds();

private:
    void take_from(RadarDevice& other) noexcept;

    int c2h_fd_ = -1;
    int h2c_fd_ = -1;
    int user_fd_ = -1;
    bool open_ = false;
    // What the streamers see of the two channel descriptors; closing sets
    // them to -1, so a streamer kept too long cannot reach a file that
    // reuses the descriptor number.
    std::shared_ptr<int> c2h_cell_;
    std::shared_ptr<int> h2c_cell_;
};

}  // namespace devlink
