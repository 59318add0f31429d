#include "hw_access.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "xdma_node_path.h"

static int resolve(const char *node, char *out, size_t out_len)
{
    int r = xdma_node_path(node, out, out_len);
    if (r < 0) {
        errno = -r;
        return -1;
    }
    return 0;
}

int kovra_hw_node_exists(const char *node)
{
    char path[PATH_MAX];
    if (resolve(node, path, sizeof path) < 0)
        return -1;
    return access(path, F_OK);
}

int kovra_hw_resolve(const char *node, char *out, size_t out_len)
{
    return resolve(node, out, out_len);
}

int kovra_hw_path_exists(const char *path)
{
    return access(path, F_OK);
}

int kovra_hw_open_c2h(const char *node)
{
    char path[PATH_MAX];
    if (resolve(node, path, sizeof path) < 0)
        return -1;
    struct stat st;
    /* A path that cannot be stat'd or is no pipe is opened read-write, so open itself reports any
       error. */
    if (stat(path, &st) != 0 || !S_ISFIFO(st.st_mode))
        return open(path, O_RDWR | O_CLOEXEC);
    /* Non-blocking only for the open itself, which would otherwise wait
     * for a writer. */
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    /* The flag is cleared so that later reads block for data instead of failing with EAGAIN. If
       that fails, the descriptor is closed and -1 returned. */
    if (fd >= 0) {
        int fl = fcntl(fd, F_GETFL);
        if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) < 0) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

int kovra_hw_open(const char *node, int flags)
{
    char path[PATH_MAX];
    if (resolve(node, path, sizeof path) < 0)
        return -1;
    return open(path, flags | O_CLOEXEC);
}

int kovra_hw_close(int fd)
{
    /* A negative descriptor counts as nothing to close and returns 0. */
    return fd >= 0 ? close(fd) : 0;
}

void *kovra_hw_map(int fd, size_t len, int prot)
{
    /* A plain file standing in for a register node must hold every byte
     * mapped: a load beyond its end kills the process with SIGBUS, where a
     * device node has no end. */
    struct stat st;
    if (fstat(fd, &st) != 0)
        return MAP_FAILED;
    /* A 4096-byte file mapped with `len` 8192 is refused here. */
    if (S_ISREG(st.st_mode) && (uint64_t)st.st_size < (uint64_t)len) {
        errno = ENXIO;
        return MAP_FAILED;
    }
    return mmap(NULL, len, prot, MAP_SHARED, fd, 0);
}

int kovra_hw_unmap(void *addr, size_t len)
{
    return munmap(addr, len);
}

ssize_t kovra_hw_pread(int fd, void *buf, size_t len, uint64_t offset)
{
    ssize_t r = pread(fd, buf, len, (off_t)offset);
    /* The fallback ignores `offset`: a pipe is read in arrival order. */
    if (r < 0 && errno == ESPIPE)
        r = read(fd, buf, len);
    return r;
}

ssize_t kovra_hw_pwrite(int fd, const void *buf, size_t len, uint64_t offset)
{
    ssize_t r = pwrite(fd, buf, len, (off_t)offset);
    if (r < 0 && errno == ESPIPE)
        r = write(fd, buf, len);
    return r;
}

int _pwrite_all(int fd, const void *buf, size_t len, uint64_t offset)
{
    const uint8_t *p = buf;
    size_t done = 0;
    while (done < len) {
        size_t chunk = len - done;
        if (chunk > KOVRA_HW_MAX_CHUNK)
            chunk = KOVRA_HW_MAX_CHUNK;
        ssize_t r = kovra_hw_pwrite(fd, p + done, chunk, offset + done);
        if (r < 0)
            return -1;
        /* A short write is not resumed: 65536 bytes written of 160000 gives -1 with EIO. */
        if ((size_t)r != chunk) {
            errno = EIO;
            return -1;
        }
        done += (size_t)r;
    }
    return 0;
}

int kovra_hw_ioctl(int fd, unsigned long request, void *arg)
{
    return ioctl(fd, request, arg);
}
