#pragma once
// Pieces shared by the transfer tools: opening with their messages, the
// page-aligned transfer buffer, timing and the bandwidth line.

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace dma_transfer {

// Descriptor of the node (through the node-path redirection), or -1 after
// "unable to open device" and perror on standard error.
int open_device(const char* devname);
// Descriptor of the input file read-only, or -1 after its messages.
int open_input(const char* name);
// Descriptor of the output file (read-write, created, synchronous, mode
// 0666, plus `flags`: O_TRUNC or O_APPEND), or -1 after its messages.
int open_output(const char* name, int flags);

// `size` bytes at page offset `offset` of a buffer aligned to 4096 bytes
// with 4096 bytes of slack, so offsets up to 4096 fit.
class TransferBuffer {
public:
    TransferBuffer(uint64_t size, uint64_t offset);
    ~TransferBuffer() { std::free(base_); }
    TransferBuffer(const TransferBuffer&) = delete;
    TransferBuffer& operator=(const TransferBuffer&) = delete;

    // False after "OOM %lu." on standard error.
    bool ok() const { return base_ != nullptr; }
    char* data() const { return base_ + offset_; }

private:
    char* base_ = nullptr;
    uint64_t offset_ = 0;
};

constexpr uint64_t kPageSlack = 4096;

// Monotonic nanoseconds elapsed from `start` to `end`.
long long elapsed_ns(const struct timespec& start, struct timespec end);

// "<devname> ** Average BW = <size>, <size x 1000 / (total ns / count)>" on
// standard output, in single precision.
void print_bandwidth(const char* devname, uint64_t size, long long total_ns, uint64_t count);

// The bookkeeping of a run of transfers, the same for both directions:
// underflows, the first failure, the time spent, and the copy of each
// transfer into the output file when there is one.
class TransferRun {
public:
    // `output` is the output file's descriptor, or -1 for none.
    TransferRun(const char* devname, uint64_t size, int output, const char* ofname)
        : devname_(devname), size_(size), output_(output), ofname_(ofname)
    {
    }

    // Books transfer `round`, which moved `done` bytes (negative: minus
    // errno) between `start` and `end` from or to `buffer`. A short one
    // prints "#<round>: underflow <done>/<size>." on standard error. False
    // when the run must stop (a failed transfer or output write).
    bool book(uint64_t round, long done, const struct timespec& start, const struct timespec& end,
              const char* buffer);
    // After the last round: the bandwidth line when every round of a
    // non-empty run was whole, and the result: the first failure, -EIO
    // after an underflow, else 0.
    int finish(uint64_t count) const;

private:
    const char* devname_;
    uint64_t size_;
    int output_;
    const char* ofname_;
    bool underflow_ = false;
    bool complete_ = true;
    long failure_ = 0;
    long long total_ns_ = 0;
    uint64_t out_offset_ = 0;
};

// Closes a descriptor if open.
void close_fd(int fd);

// The descriptors of one transfer call, closed on every path.
struct TransferDescriptors {
    int device = -1;
    int input = -1;
    int output = -1;
    TransferDescriptors() = default;
    TransferDescriptors(const TransferDescriptors&) = delete;
    TransferDescriptors& operator=(const TransferDescriptors&) = delete;
    ~TransferDescriptors()
    {
        close_fd(device);
        close_fd(input);
        close_fd(output);
    }
};

// True for what the transfer buffer can hold: no aperture, a page offset
// within its slack; else false after "unsupported aperture ..." on
// standard error.
bool supported_geometry(uint64_t aperture, uint64_t offset);

}  // namespace dma_transfer
