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

    // One write of `size` bytes from `data` at card address `offset`.
    // Returns the bytes written (fewer than asked is not an error), or minus
    // an errno value: -EBADF once the device is closed, -EINVAL for null data
    // with a non-zero size. On a node that cannot seek (a named pipe standing
    // in for the channel) offset 0 means "where the stream stands"; any other
    // offset gives -ESPIPE and writes nothing.
    int64_t send(const void* data, size_t size, int64_t offset);

private:
    std::shared_ptr<const int> fd_;
};

}  // namespace devlink
