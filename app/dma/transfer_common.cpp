/*
 * Implements the helpers the transfer tools share. The open wrappers print a message and perror on
 * failure, and there are a page-aligned buffer, timing arithmetic and the bookkeeping of a run. A
 * caller books each transfer in turn; book adds up the time, flags short transfers and copies the
 * delivered bytes to the output. The caller then calls finish once, which prints the bandwidth
 * line and picks the result code.
 */
#include "transfer_common.h"

#include "dma_utils.h"
#include "node_open.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace dma_transfer {

int open_device(const char* devname)
{
    const int fd = open_xdma_node(devname, O_RDWR);
    if (fd < 0) {
        std::fprintf(stderr, "unable to open device %s, %d.\n", devname, fd);
        std::perror("open device");
    }
    return fd;
}

int open_input(const char* name)
{
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "unable to open input file %s, %d.\n", name, fd);
        std::perror("open input file");
    }
    return fd;
}

int open_output(const char* name, int flags)
{
    // O_SYNC makes each write return only after its data reach storage. `flags` adds O_TRUNC or
    // O_APPEND, so the same call either starts a fresh file or extends one.
    const int fd = open(name, O_RDWR | O_CREAT | O_SYNC | O_CLOEXEC | flags, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "unable to open output file %s, %d.\n", name, fd);
        std::perror("open output file");
    }
    return fd;
}

TransferBuffer::TransferBuffer(uint64_t size, uint64_t offset) : offset_(offset)
{
    void* p = nullptr;
    // The 4096 bytes of slack let data() start up to one page into the allocation and still reach
    // `size` bytes. On failure base_ stays null, so ok() reports false and the destructor frees
    // null.
    if (posix_memalign(&p, 4096, size + kPageSlack) != 0) {
        std::fprintf(stderr, "OOM %lu.\n", static_cast<unsigned long>(size + kPageSlack));
        return;
    }
    base_ = static_cast<char*>(p);
}

long long elapsed_ns(const struct timespec& start, struct timespec end)
{
    // `end` is a copy, so it can be reduced by `start` in place without touching the caller's
    // value; 1.5 s elapsed gives 1,500,000,000.
    timespec_sub(&end, &start);
    return static_cast<long long>(end.tv_sec) * 1000000000LL + end.tv_nsec;
}

void print_bandwidth(const char* devname, uint64_t size, long long total_ns, uint64_t count)
{
    const float average_ns = static_cast<float>(total_ns) / static_cast<float>(count);
    // Bytes per average nanosecond times 1000 is decimal megabytes per second. For example,
    // 2,400,000 bytes averaging 1,000,000 ns per round gives 2400. finish only calls this with a
    // nonzero count.
    const float rate = static_cast<float>(size) * 1000 / average_ns;
    std::printf("%s ** Average BW = %lu, %f\n", devname, static_cast<unsigned long>(size), static_cast<double>(rate));
    std::fflush(stdout);
}

void close_fd(int fd)
{
    if (fd >= 0)
        close(fd);
}

bool supported_geometry(uint64_t aperture, uint64_t offset)
{
    // Any nonzero aperture is refused, and so is an offset that would push the data past the
    // buffer's slack.
    if (aperture == 0 && offset <= kPageSlack)
        return true;
    std::fprintf(stderr, "unsupported aperture 0x%lx or page offset 0x%lx.\n", static_cast<unsigned long>(aperture),
                 static_cast<unsigned long>(offset));
    return false;
}

bool TransferRun::book(uint64_t round, long done, const struct timespec& start, const struct timespec& end,
                       const char* buffer)
{
    // A failed transfer is recorded before timing or output are touched, so its time is never
    // counted and nothing is written for it.
    if (done < 0) {
        failure_ = done;
        complete_ = false;
        return false;
    }
    // A short transfer is only flagged: the run goes on, and its time and the bytes it did deliver
    // are still booked.
    if (static_cast<uint64_t>(done) < size_) {
        std::fprintf(stderr, "#%lu: underflow %ld/%ld.\n", static_cast<unsigned long>(round), done,
                     static_cast<long>(size_));
        underflow_ = true;
    }
    total_ns_ += elapsed_ns(start, end);
    if (output_ >= 0) {
        const ssize_t kept =
            write_from_buffer(ofname_, output_, buffer, static_cast<uint64_t>(done), out_offset_);
        // A short write is reported as -EIO, while a failed one keeps its own negative result. The
        // output offset advances only after a full write.
        if (kept < done) {
            failure_ = kept < 0 ? kept : -EIO;
            complete_ = false;
            return false;
        }
        out_offset_ += static_cast<uint64_t>(done);
    }
    return true;
}

int TransferRun::finish(uint64_t count) const
{
    // The bandwidth line needs every round to have been whole, and a count of zero would divide by
    // zero in print_bandwidth.
    if (complete_ && !underflow_ && count > 0)
        print_bandwidth(devname_, size_, total_ns_, count);
    // The first failure outranks an underflow, because failure_ is only set once a round stops the
    // run.
    if (failure_ < 0)
        return static_cast<int>(failure_);
    return underflow_ ? -EIO : 0;
}

}  // namespace dma_transfer
