/*
 * Writes the transmit stream through the device's shared descriptor cell, returning -EBADF once
 * that cell has been closed.
 */
#include "tx_streamer.h"

#include "node_io.h"

#include <cerrno>

namespace devlink {

int64_t TxStreamer::send(const void* data, size_t size, int64_t offset)
{
    const int fd = fd_ ? *fd_ : -1;
    if (fd < 0)
        return -EBADF;
    return node_io::stream_write(fd, data, size, offset);
}

}  // namespace devlink
