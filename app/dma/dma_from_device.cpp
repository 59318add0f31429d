/*
 * Moves data from the card to the host. Each round raises the strobe registers, reads one block
 * through the c2h node into an aligned buffer, and lowers them again. The byte count and the
 * timing go to a TransferRun, which writes to the output file and keeps the tallies.
 * dma_from_device is the single-transfer case at card address 0.
 */
#include "dma_from_device.h"

#include "dma_utils.h"
#include "reg_rw.h"
#include "transfer_common.h"
#include "zelt_constants.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

using namespace dma_transfer;

int dma_from_device(const char* devname, const char* ofname, uint64_t size)
{
    return test_dma(devname, 0, 0, size, 0, 1, ofname);
}

int test_dma(const char* devname, uint64_t addr, uint64_t aperture, uint64_t size, uint64_t offset, uint64_t count,
             const char* ofname)
{
    if (!supported_geometry(aperture, offset))
        return -EINVAL;
    TransferDescriptors fds;
    fds.device = open_device(devname);
    if (fds.device < 0)
        return -EINVAL;
    // O_TRUNC empties the output first, so the file holds only this run's rounds.
    if (ofname && (fds.output = open_output(ofname, O_TRUNC)) < 0)
        return -EINVAL;
    TransferBuffer buffer(size, offset);
    if (!buffer.ok())
        return -ENOMEM;

    TransferRun run(devname, size, fds.output, ofname);
    for (uint64_t i = 0; i < count; ++i) {
        struct timespec start;
        struct timespec end;
        // The board hands data over while the strobe is raised and receive
        // flow control lowered.
        write_reg(DeviceConstants::DDR_REG_ADDR, 0);
        write_reg(DeviceConstants::RX_STROBE_ADDR, 1);
        // The clock readings bracket only the read, so the register writes are not counted in the
        // bandwidth.
        clock_gettime(CLOCK_MONOTONIC, &start);
        const ssize_t done = read_to_buffer(devname, fds.device, buffer.data(), size, addr);
        clock_gettime(CLOCK_MONOTONIC, &end);
        write_reg(DeviceConstants::DDR_REG_ADDR, 1);
        write_reg(DeviceConstants::RX_STROBE_ADDR, 0);
        // When book returns false, the remaining rounds are skipped. finish still receives the
        // planned count.
        if (!run.book(i, done, start, end, buffer.data()))
            break;
    }
    return run.finish(count);
}
