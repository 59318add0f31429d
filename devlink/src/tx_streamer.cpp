#include "tx_streamer.h"

#include "node_io.h"

namespace devlink {

int64_t TxStreamer::send(const void* data, size_t size, int64_t offset)
{
    return node_io::stream_write(fd_, data, size, offset);
}

}  // namespace devlink
