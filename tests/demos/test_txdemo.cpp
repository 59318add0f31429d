/*
 * Runs the transmit demo program at TXDEMO_PATH against simulated device nodes and checks its
 * standard output, its standard error, its exit code and the bytes it leaves in the xdma0_h2c_0
 * node. header() builds the banner the demo prints before it touches the payload, and
 * expected_card() builds what the node file should hold after a good run. The good runs expect the
 * counting payload at the chosen offset with a 64-byte 0xAB marker right behind it. The refused
 * runs expect exit code 1 and an untouched node.
 */
#include "demo_nodes.h"

#include <gtest/gtest.h>

namespace {

// The demo prints this before the payload dump, so every expectation starts with it; runs whose
// open fails keep only the part before "Device opened".
std::string header(const std::string& device, size_t size, long offset)
{
    return "=== TxStreamer Example ===\n"
           "Device      : " + device + "\n"
           "Payload size: " + std::to_string(size) + " bytes\n"
           "Offset      : " + std::to_string(offset) + "\n"
           "\n"
           "Device opened successfully.\n"
           "TxStreamer created successfully.\n";
}

// Printed last, and only by runs that got through both sends.
const char k_closed[] = "\nDevice closed. Cleanup complete.\n";

// Worked example for size 300 and offset 2000: the vector has 2364 bytes, 0..1999 are zero,
// 2000..2299 count 0..255 and wrap to 0 at 2256, and 2300..2363 hold 0xAB.
std::vector<uint8_t> expected_card(size_t size, size_t offset)
{
    // The node starts empty, so a write at an offset leaves the gap before it reading as zeros,
    // which this vector reproduces.
    std::vector<uint8_t> card(offset + size + 64, 0);
    for (size_t i = 0; i < size; ++i)
        card[offset + i] = static_cast<uint8_t>(i % 256);
    for (size_t i = 0; i < 64; ++i)
        card[offset + size + i] = 0xAB;
    return card;
}

}  // namespace

TEST(TxDemo, DefaultsSendTheCountingPayloadThenTheMarkerBehindIt)
{
    DemoNodes nodes;
    // With no arguments the demo uses /dev/xdma0, 1024 bytes and offset 0, as the expected banner
    // shows.
    const auto r = nodes.run(TXDEMO_PATH, {});
    EXPECT_EQ(r.out, header("/dev/xdma0", 1024, 0) +
                         "First 16 byte(s) of payload (hex): 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"
                         "\n"
                         "Sending 1024 bytes at the beginning of the device...\n"
                         "Successfully sent 1024 / 1024 byte(s).\n"
                         "\n"
                         "Demonstrating second send at offset 1024 ...\n"
                         "Successfully sent 64 byte(s) at offset 1024.\n" +
                         k_closed);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(nodes.read("xdma0_h2c_0"), expected_card(1024, 0));
}

TEST(TxDemo, SmallPayloadAndCardOffset)
{
    struct Case {
        std::vector<std::string> args;
        size_t size;
        long offset;
        std::string dump;
        std::string sending;
    };
    // The dump shows at most 16 bytes, so size 10 prints ten and size 300 prints sixteen; offset 0
    // is announced as the beginning of the device and any other offset as offset-based.
    const Case cases[] = {
        {{"/dev/xdma0", "10"}, 10, 0, "First 10 byte(s) of payload (hex): 00 01 02 03 04 05 06 07 08 09\n",
         "Sending 10 bytes at the beginning of the device...\n"},
        {{"/dev/xdma0", "1"}, 1, 0, "First 1 byte(s) of payload (hex): 00\n",
         "Sending 1 bytes at the beginning of the device...\n"},
        {{"/dev/xdma0", "300", "2000"}, 300, 2000,
         "First 16 byte(s) of payload (hex): 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n",
         "Sending 300 bytes at offset 2000 (offset-based transmission)...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        DemoNodes nodes;
        const auto r = nodes.run(TXDEMO_PATH, c.args);
        // The marker goes right behind the payload, so for size 300 at offset 2000 the second send
        // is at 2300.
        const std::string second = std::to_string(c.size + static_cast<size_t>(c.offset));
        EXPECT_EQ(r.out, header("/dev/xdma0", c.size, c.offset) + c.dump + "\n" + c.sending + "Successfully sent " +
                             std::to_string(c.size) + " / " + std::to_string(c.size) + " byte(s).\n" +
                             "\nDemonstrating second send at offset " + second + " ...\n" +
                             "Successfully sent 64 byte(s) at offset " + second + ".\n" + k_closed);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(nodes.read("xdma0_h2c_0"), expected_card(c.size, static_cast<size_t>(c.offset)));
    }
}

TEST(TxDemo, RefusedArgumentsAndMissingDevice)
{
    struct Case {
        bool nodes;
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    // Zero, a non-number and a negative size all get this same message and exit code 1.
    const std::string no_size = "Error: payload_size must be greater than 0\n";
    const Case cases[] = {
        {true, {"/dev/xdma0", "0"}, "", no_size},
        {true, {"/dev/xdma0", "many"}, "", no_size},
        // A negative size must not turn into an enormous allocation.
        {true, {"/dev/xdma0", "-5"}, "", no_size},
        {false, {}, header("/dev/xdma0", 1024, 0).substr(0, header("/dev/xdma0", 1024, 0).find("Device opened")),
         "Failed to open device '/dev/xdma0': No such file or directory (error -2)\n"},
        {true, {"/dev/xdma3"}, header("/dev/xdma3", 1024, 0).substr(0, header("/dev/xdma3", 1024, 0).find("Device opened")),
         "Failed to open device '/dev/xdma3': No such file or directory (error -2)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // With c.nodes false the run expects the open to fail with "No such file or directory"
        // after only the banner's first part.
        DemoNodes nodes(c.nodes);
        const auto r = nodes.run(TXDEMO_PATH, c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.exit_code, 1);
        if (c.nodes) {
            // A refused run must not write anything to board 0's transmit node.
            EXPECT_TRUE(nodes.read("xdma0_h2c_0").empty());
        }
    }
}

TEST(TxDemo, FailedSendIsReportedWithTheSystemsText)
{
    DemoNodes nodes;
    // Offset -100 gets past argument checking and into the banner, and the send itself then fails
    // with EINVAL.
    const auto r = nodes.run(TXDEMO_PATH, {"/dev/xdma0", "16", "-100"});
    EXPECT_EQ(r.out, header("/dev/xdma0", 16, -100) +
                         "First 16 byte(s) of payload (hex): 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n\n"
                         "Sending 16 bytes at offset -100 (offset-based transmission)...\n");
    EXPECT_EQ(r.err, "send() failed: Invalid argument (error -22)\n");
    EXPECT_EQ(r.exit_code, 1);
}

TEST(TxDemo, SizeBeyondMemoryIsRefusedNotACrash)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' operator new ends the program on such a request
    // instead of throwing, whatever the program would do about it.
    GTEST_SKIP() << "needs the plain allocator";
#endif
    DemoNodes nodes;
    // This is the largest signed 64-bit value; the demo must report that it cannot allocate it and
    // exit 1, writing nothing.
    const auto r = nodes.run(TXDEMO_PATH, {"/dev/xdma0", "9223372036854775807"});
    EXPECT_EQ(r.err, "Error: cannot allocate 9223372036854775807 bytes\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(nodes.read("xdma0_h2c_0").empty());
}
