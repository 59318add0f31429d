#pragma once
// Receives raw bytes from the card-to-host node of an open RadarDevice.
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

class RxStreamer {
public:
    explicit RxStreamer(std::shared_ptr<const int> c2h_fd) : fd_(std::move(c2h_fd)) {}

    // One read of up to `size` bytes at card address `offset` into `buffer`.
    // Returns the bytes read (fewer than asked is not an error; 0 when
    // nothing is there), or minus an errno value: -EBADF once the device is
    // closed, -EINVAL for a null buffer with a non-zero size or a negative
    // offset. A node that cannot seek (a named pipe standing in for the
    // channel) is read where the stream stands for offset 0; any other
    // offset gives -ESPIPE and reads nothing.
    int64_t recv(void* buffer, size_t size, int64_t offset);

private:
    std::shared_ptr<const int> fd_;
};

}  // namespace devlink
