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
    if (bad_buffer(buf, len) || offset < 0)
        return -EINVAL;
    ssize_t r = ::pread(fd, buf, len, static_cast<off_t>(offset));
    // A stream has no card address: only "where it stands" (offset 0) can
    // be honoured; bytes read from elsewhere would pass for the ones asked.
    if (r < 0 && errno == ESPIPE && offset == 0)
        r = ::read(fd, buf, len);
    return r < 0 ? fail() : r;
}

int64_t stream_write(int fd, const void* buf, size_t len, int64_t offset)
{
    if (bad_buffer(buf, len) || offset < 0)
        return -EINVAL;
    // Offset 0 leaves the position alone, so a caller streaming buffer after
    // buffer at 0 gets them one behind the other.
    if (offset != 0 && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        return fail();
    ssize_t r = ::write(fd, buf, len);
    return r < 0 ? fail() : r;
}

}  // namespace devlink::node_io
