/*
 * Runs the driver's performance counters on a node through ioctl: a start request, periodic
 * read-outs, then a stop request, printing the counters after each read-out and after the stop.
 * All requests share one file-level xdma_performance_ioctl that the driver fills in and the
 * printing helpers read. Its counters therefore mean something only after a request has gone
 * through.
 */
#include "performance.h"

#include "node_open.h"
#include "xdma_perf_ioctl.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Shared by every request and printer; zeroed at the start of each counter_test.
xdma_performance_ioctl perf;

void sleep_seconds(time_t seconds)
{
    struct timespec left = {seconds, 0};
    // nanosleep stores the time still left in `left`, so after a signal only the rest is slept.
    // Any other error ends the wait at once.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Issues one request; prints its outcome. 0 or minus errno.
int request(int fd, unsigned long number, const char* name)
{
    const int rc = ioctl(fd, number, &perf);
    if (rc == 0) {
        std::printf("%s succesful.\n", name);
        return 0;
    }
    // errno is taken before printf, which may change it.
    const int error = errno;
    std::printf("ioctl(..., %s) = %d\n", name, rc);
    return -error;
}

void print_counters()
{
    std::printf("perf.iterations = %d\n", static_cast<int>(perf.iterations));
    // Multiplied in long long so that large runs, such as 0x100000 bytes × 5000 iterations, do not
    // overflow.
    std::printf("(data transferred = %lld bytes)\n",
                static_cast<long long>(perf.transfer_size) * static_cast<long long>(perf.iterations));
    std::printf("perf.clock_cycle_count = %lld\n", static_cast<long long>(perf.clock_cycle_count));
    std::printf("perf.data_cycle_count = %lld\n", static_cast<long long>(perf.data_cycle_count));
}

bool have_cycles()
{
    // Both counters must be non-zero; this guards the division in print_duty_cycle.
    return perf.clock_cycle_count != 0 && perf.data_cycle_count != 0;
}

void print_duty_cycle()
{
    // Example: 750 data cycles out of 1000 clock cycles prints 75%.
    std::printf("(data duty cycle = %lld%%)\n",
                static_cast<long long>(perf.data_cycle_count * 100 / perf.clock_cycle_count));
}

int counter_test(const char* devname, uint32_t size, uint32_t count)
{
    const int fd = open_xdma_node(devname, O_RDWR);
    if (fd < 0) {
        const int error = errno;
        std::fprintf(stderr,
                     "FAILURE: Could not open %s. Make sure xdma device driver is loaded and you have access "
                     "rights (maybe use sudo?).\n",
                     devname);
        return -error;
    }
    perf = xdma_performance_ioctl{};
    perf.version = IOCTL_XDMA_PERF_V1;
    perf.transfer_size = size;

    int result = request(fd, IOCTL_XDMA_PERF_START, "IOCTL_XDMA_PERF_START");
    for (uint32_t i = 0; i < count; ++i) {
        std::fflush(stdout);
        sleep_seconds(2);
        const int rc = request(fd, IOCTL_XDMA_PERF_GET, "IOCTL_XDMA_PERF_GET");
        // Only the first failure is kept, and later rounds still run and print.
        if (result == 0)
            result = rc;
        std::printf("perf.transfer_size = %d\n", static_cast<int>(perf.transfer_size));
        print_counters();
        if (have_cycles())
            print_duty_cycle();
    }

    // The stop request is sent even after failures, and its error counts only when nothing failed
    // before.
    const int rc = request(fd, IOCTL_XDMA_PERF_STOP, "IOCTL_XDMA_PERF_STOP");
    if (result == 0)
        result = rc;
    std::printf("perf.transfer_size = %d bytes\n", static_cast<int>(perf.transfer_size));
    print_counters();
    if (have_cycles()) {
        print_duty_cycle();
        std::printf(" data rate ***** bytes length = %d, rate = %f \n", static_cast<int>(perf.transfer_size),
                    static_cast<double>(perf.data_cycle_count) / static_cast<double>(perf.clock_cycle_count));
    }
    std::printf("perf.pending_count = %lld\n", static_cast<long long>(perf.pending_count));
    std::fflush(stdout);
    close(fd);
    return result;
}

}  // namespace

int xdma_performance(const char* devname, uint32_t size, uint32_t count)
{
    std::printf("device = %s, size = 0x%08x, count = %u\n", devname, size, count);
    std::fflush(stdout);
    return counter_test(devname, size, count);
}
