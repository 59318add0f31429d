#pragma once
// Sends raw bytes to the host-to-card node of an open RadarDevice.
//
// The streamer does not own its descriptor; it sees it through a cell the
// RadarDevice clears when it closes, so a streamer kept past the close gets
// -EBADF instead of reaching whatever file reuses the descriptor number. It
// does work on for a device that was moved. One streamer may not be used
// from several threads at once, nor while its device is being closed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace devlink {

class TxStreamer {
public:
    explicit TxStreamer(std::shared_ptr<const int> h2c_fd) : fd_(std::move(h2c_fd)) {}

    // One write of `size` bytes from `data`. Offset 0 writes at the
    // descriptor's current position without a seek (the start of the device
    // for the first write after opening, right behind the previous write
    // after that), so buffers sent one after another at 0 follow each other.
    // Any other offset is a card address the descriptor is moved to first;
    // a node that cannot seek (a named pipe standing in for the channel)
    // refuses it with -ESPIPE and writes nothing.
    // Returns the bytes written (fewer than asked is not an error), or minus
    // an errno value: -EBADF once the device is closed, -EINVAL for null data
    // with a non-zero size or a negative offset.
    int64_t send(const void* data, size_t size, int64_t offset);

private:
    std::shared_ptr<const int> fd_;
};

}  // namespace devlink
