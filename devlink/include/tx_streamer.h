#pragma once
// Sends raw bytes to the host-to-card node of an open RadarDevice.
//
// The streamer does not own its descriptor: it is valid only while the
// RadarDevice that made it stays open and alive. One streamer may not be used
// from several threads at once.

#include <cstddef>
#include <cstdint>

namespace devlink {

class TxStreamer {
public:
    explicit TxStreamer(int h2c_fd) : fd_(h2c_fd) {}

    // One write of `size` bytes from `data` at card address `offset`.
    // Returns the bytes written (fewer than asked is not an error), or minus
    // an errno value (-EINVAL for null data with a non-zero size). On a node
    // that cannot seek (a named pipe standing in for the channel) offset 0
    // means "where the stream stands"; any other offset gives -ESPIPE and
    // writes nothing.
    int64_t send(const void* data, size_t size, int64_t offset);

private:
    int fd_;
};

}  // namespace devlink
