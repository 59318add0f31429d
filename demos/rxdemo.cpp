// rxdemo: receives one block from the board through devlink's RxStreamer and
// shows its first bytes.

#include "demo_args.h"
#include "radar_device.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

namespace {

__attribute__((format(printf, 1, 2))) void error(const char* fmt, ...)
{
    std::fflush(stdout);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}

void dump(const uint8_t* bytes, size_t count)
{
    std::printf("\nFirst %zu byte(s) (hex):\n", count);
    for (size_t i = 0; i < count; ++i) {
        std::printf("%02X ", bytes[i]);
        if ((i + 1) % 16 == 0)
            std::printf("\n");
    }
    if (count % 16 != 0)
        std::printf("\n");
}

int run(const demo::Args& args)
{
    if (args.size <= 0) {
        error("Error: buffer_size must be greater than 0\n");
        return 1;
    }
    const size_t size = static_cast<size_t>(args.size);
    const long offset = args.offset;

    std::printf("=== RxStreamer Example ===\n");
    std::printf("Device     : %s\n", args.device.c_str());
    std::printf("Buffer size: %zu bytes\n", size);
    std::printf("Offset     : %ld\n", offset);
    std::printf("\n");

    devlink::RadarDevice device;
    int r = device.open(args.device);
    if (r < 0) {
        error("Failed to open device '%s': %s (error %d)\n", args.device.c_str(), std::strerror(-r), r);
        return 1;
    }
    std::printf("Device opened successfully.\n");

    auto rx = device.get_rx_stream();
    if (!rx) {
        error("Failed to create RxStreamer (device not open?)\n");
        return 1;
    }
    std::printf("RxStreamer created successfully.\n");

    std::vector<uint8_t> buffer(size, 0);
    std::printf("Receiving %zu bytes at offset %ld ...\n", size, offset);
    std::fflush(stdout);  // the read may block until the board delivers
    ssize_t got = rx->recv(buffer.data(), size, offset);
    if (got < 0) {
        error("recv() failed: %s (error %zd)\n", std::strerror(static_cast<int>(-got)), got);
        return 1;
    }
    // An empty node or a read past the end of the card's data gives no
    // bytes: that is no reception, whatever the call returned.
    if (got == 0) {
        error("No data received: the device delivered 0 bytes at offset %ld.\n", offset);
        return 1;
    }
    std::printf("Successfully received %zd bytes.\n", got);

    dump(buffer.data(), got < 64 ? static_cast<size_t>(got) : 64);

    device.close();
    std::printf("\nDevice closed. Cleanup complete.\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const demo::Args args = demo::parse_args(argc, argv, 4096);
    try {
        return run(args);
    } catch (const std::exception&) {
        // Allocation is all that throws here; the buffer of SIZE bytes is
        // what can be too large.
        error("Error: cannot allocate %ld bytes\n", args.size);
        return 1;
    }
}
