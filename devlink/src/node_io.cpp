#include "node_io.h"

#include "xdma_node_path.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace devlink::node_io {

namespace {

int64_t fail() { return -static_cast<int64_t>(errno); }

bool bad_buffer(const void* buf, size_t len) { return buf == nullptr && len != 0; }

}  // namespace

int open_rw(const std::string& node)
{
    char path[PATH_MAX];
    int n = xdma_node_path(node.c_str(), path, sizeof path);
    if (n < 0)
        return n;
    int fd = ::open(path, O_RDWR | O_CLOEXEC);
    return fd < 0 ? -errno : fd;
}

void close_fd(int fd)
{
    // The descriptor is gone even when close reports EINTR on Linux, so a
    // retry could close a descriptor another thread has just been given.
    if (fd >= 0)
        ::close(fd);
}

int64_t read_at(int fd, void* buf, size_t len, int64_t offset)
{
    if (bad_buffer(buf, len))
        return -EINVAL;
    ssize_t r = ::pread(fd, buf, len, static_cast<off_t>(offset));
    return r < 0 ? fail() : r;
}

int64_t write_at(int fd, const void* buf, size_t len, int64_t offset)
{
    if (bad_buffer(buf, len))
        return -EINVAL;
    ssize_t r = ::pwrite(fd, buf, len, static_cast<off_t>(offset));
    return r < 0 ? fail() : r;
}

int64_t stream_read(int fd, void* buf, size_t len, int64_t offset)
{
    if (bad_buffer(buf, len))
        return -EINVAL;
    ssize_t r = ::pread(fd, buf, len, static_cast<off_t>(offset));
    if (r < 0 && errno == ESPIPE)
        r = ::read(fd, buf, len);
    return r < 0 ? fail() : r;
}

int64_t stream_write(int fd, const void* buf, size_t len, int64_t offset)
{
    if (bad_buffer(buf, len))
        return -EINVAL;
    // Seeking also for offset 0 keeps "offset" a card address: without it a
    // second send at 0 would land behind the first one.
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        if (errno != ESPIPE || offset != 0)
            return fail();
    }
    ssize_t r = ::write(fd, buf, len);
    return r < 0 ? fail() : r;
}

}  // namespace devlink::node_io
