/*
 * Copies a region of card memory into a file. It resolves the card-to-host DMA node and opens it
 * and the target through Fd owners, which close on every return. It then sizes the file to the
 * region, maps it, and lets readRegion read the card straight into the mapping before syncing and
 * unmapping. Each failing step prints one perror line and returns -1.
 */
#include "saveslots.h"

#include "xdma_node_path.h"
#include "zelt_constants.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <limits>
#include <algorithm>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Owns one descriptor and closes it on destruction; copying is deleted so the descriptor is closed
// only once.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The card may hand out a region in several pieces; an end of data leaves the
// rest as it is (zero, from the resize).
bool readRegion(int fd, unsigned char* into, std::uint64_t offset, std::uint64_t length)
{
    std::uint64_t done = 0;
    while (done < length) {
        // Each pread asks for at most 1 GiB, so a 3 GiB region takes at least three calls.
        const std::uint64_t want = std::min<std::uint64_t>(length - done, 1u << 30);
        const ssize_t got = ::pread(fd, into + done, want, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Zero bytes means the card has no more data; true is still returned, so a short region
        // counts as success.
        if (got == 0)
            break;
        done += static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace

int saveslots(const char* path, std::uint64_t offset, std::uint64_t length)
{
    char node[4096];
    if (xdma_node_path(DeviceConstants::XDMA_C2H_DEVICE, node, sizeof node) < 0) {
        errno = ENAMETOOLONG;
        std::perror("Failed to open file A");
        return -1;
    }
    Fd device(::open(node, O_RDONLY | O_CLOEXEC));
    if (device.get() < 0) {
        std::perror("Failed to open file A");
        return -1;
    }
    Fd file(::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (file.get() < 0) {
        std::perror("Failed to open file B");
        return -1;
    }
    constexpr auto maxOff = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    // length must fit off_t for ftruncate, and the offset check below computes maxOff - length,
    // which would wrap without this guard.
    if (length > maxOff) {
        errno = EFBIG;
        std::perror("Failed to set file B size");
        return -1;
    }
    if (::ftruncate(file.get(), static_cast<off_t>(length)) != 0) {
        std::perror("Failed to set file B size");
        return -1;
    }
    // The card's data goes straight into the mapped file: a staging buffer of
    // `length` bytes would cost as much memory as the region is large.
    void* map = length > std::numeric_limits<std::size_t>::max()
                    ? MAP_FAILED
                    : ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ | PROT_WRITE,
                             MAP_SHARED, file.get(), 0);
    if (map == MAP_FAILED) {
        std::perror("Failed to mmap file B");
        return -1;
    }
    // Comparing offset against maxOff - length tests offset + length against off_t's limit without
    // overflowing.
    if (offset > maxOff - length || !readRegion(device.get(), static_cast<unsigned char*>(map), offset, length)) {
        if (offset > maxOff - length)
            errno = EINVAL;
        std::perror("pread failed");
        ::munmap(map, static_cast<std::size_t>(length));
        return -1;
    }
    // A failed msync or munmap is reported, but the copy still returns 0.
    if (::msync(map, static_cast<std::size_t>(length), MS_SYNC) != 0)
        std::perror("msync failed");
    if (::munmap(map, static_cast<std::size_t>(length)) != 0)
        std::perror("munmap failed for file B");
    std::cout << "File A has been successfully copied to File B (Linux)!" << std::endl;
    return 0;
}
