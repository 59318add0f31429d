#pragma once
// Receives raw bytes from the card-to-host node of an open RadarDevice.
//
// The streamer does not own its descriptor: it is valid only while the
// RadarDevice that made it stays open and alive. One streamer may not be used
// from several threads at once.

#include <cstddef>
#include <cstdint>

namespace devlink {

class RxStreamer {
public:
    explicit RxStreamer(int c2h_fd) : fd_(c2h_fd) {}

    // One read of up to `size` bytes at card address `offset` into `buffer`.
    // Returns the bytes read (fewer than asked is not an error), or minus an
    // errno value (-EINVAL for a null buffer with a non-zero size). On a node
    // that cannot seek (a named pipe standing in for the channel) the bytes
    // are read where the stream stands, whatever the offset.
    int64_t recv(void* buffer, size_t size, int64_t offset);

private:
    int fd_;
};

}  // namespace devlink
