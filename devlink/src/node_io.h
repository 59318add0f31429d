#pragma once
// Every access devlink makes to a device node goes through here, so the
// library has one place that knows about node paths, pipes and errno.
// Results: a count or 0 on success, minus an errno value on failure.

#include <cstddef>
#include <cstdint>
#include <string>

namespace devlink::node_io {

// Opens `node` (a "/dev/xdma..." name, redirected by ZELT_XDMA_DIR)
// read-write. Returns the descriptor or minus errno.
int open_rw(const std::string& node);
void close_fd(int fd);

// One pread; no fallback (register file).
int64_t read_at(int fd, void* buf, size_t len, int64_t offset);
// One pwrite; no fallback (register file).
int64_t write_at(int fd, const void* buf, size_t len, int64_t offset);

// One read at `offset` (pread); a node that cannot seek is read where it
// stands for offset 0 and refuses any other offset (-ESPIPE).
int64_t stream_read(int fd, void* buf, size_t len, int64_t offset);
// One write: offset 0 writes at the descriptor's position without a seek;
// any other offset seeks there first, which a node that cannot seek refuses
// (-ESPIPE, nothing written).
int64_t stream_write(int fd, const void* buf, size_t len, int64_t offset);

}  // namespace devlink::node_io
