/*
 * Runs a capture of 800 timed reads of 2,400,000 bytes from the card-to-host node into a file
 * opened for appending. The node's descriptor and an open flag live at file scope and survive
 * between calls. Each read is handed to a TransferRun, which appends the delivered bytes, notes
 * short reads and failures, and supplies the return value. savesubframe_release closes the kept
 * descriptor and clears the flag that savesubframe_device_open reports.
 */
#include "savesubframe.h"

#include "dma_utils.h"
#include "transfer_common.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

using namespace dma_transfer;

namespace {

constexpr uint64_t kSubframeBytes = 2400000;
constexpr int kSubframes = 800;

const char* devname = "/dev/xdma0_c2h_0";
int fpga_fd = -1;
int dev_Is_Open = 0;

}  // namespace

int savesubframe(const char* ofname, uint64_t addr)
{
    dev_Is_Open = 1;
    // The node is opened here, on first use, and kept: a capture started
    // again reads on where the last one stopped.
    if (fpga_fd < 0)
        fpga_fd = open_device(devname);
    if (fpga_fd < 0)
        return -EINVAL;
    const int out = open_output(ofname, O_APPEND);
    if (out < 0)
        return -EINVAL;
    TransferBuffer buffer(kSubframeBytes, 0);
    if (!buffer.ok()) {
        close_fd(out);
        return -ENOMEM;
    }

    TransferRun run(devname, kSubframeBytes, out, ofname);
    for (int i = 0; i < kSubframes; ++i) {
        struct timespec start;
        struct timespec end;
        clock_gettime(CLOCK_MONOTONIC, &start);
        const ssize_t done = read_to_buffer(devname, fpga_fd, buffer.data(), kSubframeBytes, addr);
        clock_gettime(CLOCK_MONOTONIC, &end);
        // A false result ends the loop early. finish still receives all 800 as its count, but it
        // prints the bandwidth line only for a run with no failure or underflow, so the count is
        // used only when every round was whole.
        if (!run.book(static_cast<uint64_t>(i), done, start, end, buffer.data()))
            break;
    }
    close_fd(out);
    return run.finish(kSubframes);
}

void savesubframe_release()
{
    close_fd(fpga_fd);
    fpga_fd = -1;
    dev_Is_Open = 0;
}

bool savesubframe_device_open()
{
    return dev_Is_Open != 0;
}
