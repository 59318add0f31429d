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

// Closes a descriptor if open.
void close_fd(int fd);

}  // namespace dma_transfer
