#include "rx_streamer.h"

#include "node_io.h"

namespace devlink {

int64_t RxStreamer::recv(void* buffer, size_t size, int64_t offset)
{
    return node_io::stream_read(fd_, buffer, size, offset);
}

}  // namespace devlink
