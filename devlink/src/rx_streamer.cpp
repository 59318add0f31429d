/*
 * Reads the receive stream through the device's shared descriptor cell, returning -EBADF once that
 * cell has been closed.
 */
#include "rx_streamer.h"

#include "node_io.h"

#include <cerrno>

namespace devlink {

int64_t RxStreamer::recv(void* buffer, size_t size, int64_t offset)
{
    const int fd = fd_ ? *fd_ : -1;
    if (fd < 0)
        return -EBADF;
    return node_io::stream_read(fd, buffer, size, offset);
}

}  // namespace devlink
