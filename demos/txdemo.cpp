// txdemo: sends a counting pattern and a block of 0xAB to the board through
// devlink's TxStreamer.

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

void fill_pattern(uint8_t* buffer, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        buffer[i] = static_cast<uint8_t>(i % 256);
}

// Errors go to stderr; flushing stdout first keeps the two in order on a
// terminal.
__attribute__((format(printf, 1, 2))) void error(const char* fmt, ...)
{
    std::fflush(stdout);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}

int run(const demo::Args& args)
{
    // A negative size would become an enormous unsigned one.
    if (args.size <= 0) {
        error("Error: payload_size must be greater than 0\n");
        return 1;
    }
    const size_t size = static_cast<size_t>(args.size);
    const long offset = args.offset;

    std::printf("=== TxStreamer Example ===\n");
    std::printf("Device      : %s\n", args.device.c_str());
    std::printf("Payload size: %zu bytes\n", size);
    std::printf("Offset      : %ld\n", offset);
    std::printf("\n");

    devlink::RadarDevice device;
    int r = device.open(args.device);
    if (r < 0) {
        error("Failed to open device '%s': %s (error %d)\n", args.device.c_str(), std::strerror(-r), r);
        return 1;
    }
    std::printf("Device opened successfully.\n");

    auto tx = device.get_tx_stream();
    if (!tx) {
        error("Failed to create TxStreamer (device not open?)\n");
        return 1;
    }
    std::printf("TxStreamer created successfully.\n");

    std::vector<uint8_t> payload(size);
    fill_pattern(payload.data(), payload.size());
    const size_t shown = size < 16 ? size : 16;
    std::printf("First %zu byte(s) of payload (hex):", shown);
    for (size_t i = 0; i < shown; ++i)
        std::printf(" %02X", payload[i]);
    std::printf("\n\n");

    if (offset != 0)
        std::printf("Sending %zu bytes at offset %ld (offset-based transmission)...\n", size, offset);
    else
        std::printf("Sending %zu bytes at the beginning of the device...\n", size);
    ssize_t sent = tx->send(payload.data(), size, offset);
    if (sent < 0) {
        error("send() failed: %s (error %zd)\n", std::strerror(static_cast<int>(-sent)), sent);
        return 1;
    }
    std::printf("Successfully sent %zd / %zu byte(s).\n", sent, size);

    long second_offset = 0;
    ssize_t second;
    std::vector<uint8_t> marker(64, 0xAB);
    // Right behind the payload, unless that address is past what an offset
    // can hold.
    if (__builtin_add_overflow(args.size, offset, &second_offset)) {
        std::printf("\nDemonstrating second send at offset %ld + %zu ...\n", offset, size);
        second = -EOVERFLOW;
    } else {
        std::printf("\nDemonstrating second send at offset %ld ...\n", second_offset);
        second = tx->send(marker.data(), marker.size(), second_offset);
    }
    if (second < 0) {
        error("Second send() failed: %s (error %zd)\n", std::strerror(static_cast<int>(-second)), second);
        return 1;
    }
    std::printf("Successfully sent %zd byte(s) at offset %ld.\n", second, second_offset);

    device.close();
    std::printf("\nDevice closed. Cleanup complete.\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const demo::Args args = demo::parse_args(argc, argv, 1024);
    try {
        return run(args);
    } catch (const std::exception&) {
        // Allocation is all that throws here; the buffer of SIZE bytes is
        // what can be too large.
        error("Error: cannot allocate %ld bytes\n", args.size);
        return 1;
    }
}
