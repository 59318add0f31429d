/*
 * Opens a device's three nodes from one base path, reads and writes 32-bit little-endian registers
 * through the user node, and hands out receive and transmit streamers. Each streamer holds a
 * shared cell with the stream descriptor. Closing sets each cell to -1 before dropping it, so a
 * streamer that outlives the device fails its calls instead of using a closed descriptor.
 */
#include "radar_device.h"

#include "node_io.h"

#include <endian.h>

namespace devlink {

RadarDevice::~RadarDevice() { close_all_fds(); }

RadarDevice::RadarDevice(RadarDevice&& other) noexcept { take_from(other); }

RadarDevice& RadarDevice::operator=(RadarDevice&& other) noexcept
{
    if (this != &other) {
        // Closes what this object already holds before taking the other's descriptors, which would
        // otherwise leak.
        close_all_fds();
        take_from(other);
    }
    return *this;
}

void RadarDevice::take_from(RadarDevice& other) noexcept
{
    c2h_fd_ = other.c2h_fd_;
    h2c_fd_ = other.h2c_fd_;
    user_fd_ = other.user_fd_;
    open_ = other.open_;
    c2h_cell_ = std::move(other.c2h_cell_);
    h2c_cell_ = std::move(other.h2c_cell_);
    // Leaves the source empty, so its destructor closes nothing that now belongs to this object.
    other.c2h_fd_ = other.h2c_fd_ = other.user_fd_ = -1;
    other.open_ = false;
}

int RadarDevice::open(const std::string& base)
{
    close_all_fds();
    int* const slots[] = {&c2h_fd_, &h2c_fd_, &user_fd_};
    const char* const suffixes[] = {"_c2h_0", "_h2c_0", "_user"};
    for (int i = 0; i < 3; ++i) {
        int fd = node_io::open_rw(base + suffixes[i]);
        // A failure closes the nodes already opened, so the device is not left half open, and the
        // negative result is returned unchanged.
        if (fd < 0) {
            close_all_fds();
            return fd;
        }
        *slots[i] = fd;
    }
    // New cells are made on each open, so streamers from an earlier open keep their -1 and never
    // reach the new descriptors.
    c2h_cell_ = std::make_shared<int>(c2h_fd_);
    h2c_cell_ = std::make_shared<int>(h2c_fd_);
    open_ = true;
    return 0;
}

void RadarDevice::close() { close_all_fds(); }

int RadarDevice::read_reg(uint32_t offset, uint32_t& value)
{
    if (!open_)
        return kErrNotOpen;
    uint32_t word = 0;
    int64_t r = node_io::read_at(user_fd_, &word, sizeof word, offset);
    if (r < 0)
        return static_cast<int>(r);
    if (r != sizeof word)
        return kErrShortTransfer;
    value = le32toh(word);
    return 0;
}

int RadarDevice::write_reg(uint32_t offset, uint32_t value)
{
    if (!open_)
        return kErrNotOpen;
    const uint32_t word = htole32(value);
    int64_t r = node_io::write_at(user_fd_, &word, sizeof word, offset);
    if (r < 0)
        return static_cast<int>(r);
    return r == sizeof word ? 0 : kErrShortTransfer;
}

std::shared_ptr<RxStreamer> RadarDevice::get_rx_stream()
{
    if (!open_)
        return nullptr;
    return std::make_shared<RxStreamer>(c2h_cell_);
}

std::shared_ptr<TxStreamer> RadarDevice::get_tx_stream()
{
    if (!open_)
        return nullptr;
    return std::make_shared<TxStreamer>(h2c_cell_);
}

void RadarDevice::close_all_fds()
{
    for (auto* cell : {&c2h_cell_, &h2c_cell_}) {
        if (*cell)
            **cell = -1;
        cell->reset();
    }
    for (int* fd : {&c2h_fd_, &h2c_fd_, &user_fd_}) {
        node_io::close_fd(*fd);
        *fd = -1;
    }
    open_ = false;
}

}  // namespace devlink
