/*
 * Moves a file's bytes to card memory. The input is read once into an aligned buffer, then that
 * same buffer is written to the h2c node count times. Each write is timed and booked with a
 * TransferRun, which also handles the optional output file. dma_to_device is the single-transfer
 * case at card address 0, with no output file.
 */
#include "dma_to_device.h"

#include "dma_utils.h"
#include "transfer_common.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

using namespace dma_transfer;

int dma_to_device(const char* devname, const char* infname, uint64_t size)
{
    return test_dma(devname, 0, 0, size, 0, 1, infname, nullptr);
}

int test_dma(const char* devname, uint64_t addr, uint64_t aperture, uint64_t size, uint64_t offset, uint64_t count,
             const char* infname, const char* ofname)
{
    if (!supported_geometry(aperture, offset))
        return -EINVAL;
    TransferDescriptors fds;
    fds.device = open_device(devname);
    if (fds.device < 0)
        return -EINVAL;
    if (infname && (fds.input = open_input(infname)) < 0)
        return -EINVAL;
    if (ofname && (fds.output = open_output(ofname, O_TRUNC)) < 0)
        return -EINVAL;
    TransferBuffer buffer(size, offset);
    if (!buffer.ok())
        return -ENOMEM;

    // Without an input file, nothing is read into the buffer before it is sent.
    if (fds.input >= 0) {
        // A base of 0 reads from where the descriptor stands, so the input may be a pipe.
        const ssize_t got = read_to_buffer(infname, fds.input, buffer.data(), size, 0);
        // A short file would send the stale rest of the buffer: nothing is
        // sent, and the caller learns that nothing was.
        if (got < 0)
            return static_cast<int>(got);
        if (static_cast<uint64_t>(got) < size)
            return -EIO;
    }

    TransferRun run(devname, size, fds.output, ofname);
    for (uint64_t i = 0; i < count; ++i) {
        struct timespec start;
        struct timespec end;
        // Only the device write lies between the two clock readings.
        clock_gettime(CLOCK_MONOTONIC, &start);
        const ssize_t done = write_from_buffer(devname, fds.device, buffer.data(), size, addr);
        clock_gettime(CLOCK_MONOTONIC, &end);
        // When book returns false, the remaining writes are skipped. finish still receives the
        // planned count.
        if (!run.book(i, done, start, end, buffer.data()))
            break;
    }
    return run.finish(count);
}
