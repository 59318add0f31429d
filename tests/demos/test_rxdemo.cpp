/*
 * Tests rxdemo against plain-file nodes from DemoNodes, where the card-to-host node's bytes stand
 * for card data read at an offset. header builds the fixed preamble the demo prints from the
 * buffer size and offset. Successful cases add the receive report and hex dump after it. Refused
 * cases compare stdout and stderr and expect exit code 1. card_bytes fills 200 bytes counting up
 * from 0x30, so the byte at offset k is 0x30 + k, and every dump can be checked against its
 * offset.
 */
#include "demo_nodes.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// size and offset appear twice, in the settings lines and in the "Receiving" line.
std::string header(size_t size, long offset)
{
    return "=== RxStreamer Example ===\n"
           "Device     : /dev/xdma0\n"
           "Buffer size: " + std::to_string(size) + " bytes\n"
           "Offset     : " + std::to_string(offset) + "\n"
           "\n"
           "Device opened successfully.\n"
           "RxStreamer created successfully.\n"
           "Receiving " + std::to_string(size) + " bytes at offset " + std::to_string(offset) + " ...\n";
}

// Ends stdout after a successful receive.
const char k_closed[] = "\nDevice closed. Cleanup complete.\n";

// 200 bytes from 0x30 up to 0x30 + 199 = 0xF7, all within uint8_t.
std::vector<uint8_t> card_bytes()
{
    std::vector<uint8_t> v(200);
    std::iota(v.begin(), v.end(), uint8_t{0x30});
    return v;
}

}  // namespace

// The dump shows at most 64 bytes, 16 per line, each byte followed by a space. Offset 16 starts at
// 0x30 + 16 = 0x40. Offset 197 leaves 200 - 197 = 3 bytes, 0xF5 to 0xF7, so the demo reports 3
// received rather than the 8 it asked for.
TEST(RxDemo, DumpsUpToSixtyFourBytesSixteenPerLine)
{
    struct Case {
        std::vector<std::string> args;
        size_t size;
        long offset;
        std::string received_and_dump;
    };
    const Case cases[] = {
        {{"/dev/xdma0", "20"}, 20, 0,
         "Successfully received 20 bytes.\n\nFirst 20 byte(s) (hex):\n"
         "30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F \n"
         "40 41 42 43 \n"},
        {{"/dev/xdma0", "32", "16"}, 32, 16,
         "Successfully received 32 bytes.\n\nFirst 32 byte(s) (hex):\n"
         "40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F \n"
         "50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F \n"},
        // The default 4096 bytes from a 200-byte card: a short read, 64 shown.
        {{}, 4096, 0,
         "Successfully received 200 bytes.\n\nFirst 64 byte(s) (hex):\n"
         "30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F \n"
         "40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F \n"
         "50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F \n"
         "60 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F \n"},
        {{"/dev/xdma0", "8", "197"}, 8, 197,
         "Successfully received 3 bytes.\n\nFirst 3 byte(s) (hex):\nF5 F6 F7 \n"},
    };
    // Each case gets its own folder with the same card bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        DemoNodes nodes;
        nodes.write("xdma0_c2h_0", card_bytes());
        const auto r = nodes.run(RXDEMO_PATH, c.args);
        EXPECT_EQ(r.out, header(c.size, c.offset) + c.received_and_dump + k_closed);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_code, 0);
    }
}

// Every case here ends with exit code 1, whatever stage stops the demo.
TEST(RxDemo, RefusedArgumentsAndFailures)
{
    struct Case {
        bool nodes;
        std::vector<uint8_t> card;  // what the card-to-host node holds
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    // A size of 0 or -1 is refused before any output, so the expected stdout is empty.
    const std::string no_size = "Error: buffer_size must be greater than 0\n";
    // When the device cannot be opened, stdout stops just before "Device opened successfully."
    const std::string before_open = header(4096, 0).substr(0, header(4096, 0).find("Device opened"));
    // Offset -8 fails in recv; offset 5000 lies past the 200 card bytes; an empty node delivers
    // nothing. The last two are reported as receiving no data, not as a successful receive of 0
    // bytes.
    const Case cases[] = {
        {true, {}, {"/dev/xdma0", "0"}, "", no_size},
        {true, {}, {"/dev/xdma0", "-1"}, "", no_size},
        {false, {}, {}, before_open, "Failed to open device '/dev/xdma0': No such file or directory (error -2)\n"},
        {true, card_bytes(), {"/dev/xdma0", "4096", "-8"}, header(4096, -8),
         "recv() failed: Invalid argument (error -22)\n"},
        // Nothing there is no reception: past the card's data, or an empty node.
        {true, card_bytes(), {"/dev/xdma0", "8", "5000"}, header(8, 5000),
         "No data received: the device delivered 0 bytes at offset 5000.\n"},
        {true, {}, {"/dev/xdma0", "8"}, header(8, 0), "No data received: the device delivered 0 bytes at offset 0.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        DemoNodes nodes(c.nodes);
        // With no nodes the folder stays empty, so there is nothing to write to.
        if (c.nodes)
            nodes.write("xdma0_c2h_0", c.card);
        const auto r = nodes.run(RXDEMO_PATH, c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.exit_code, 1);
    }
}
