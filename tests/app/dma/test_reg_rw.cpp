// The register tool against a register window made of plain files: what it
// prints, which word it touches, and that read_reg's cached mapping follows
// the node it maps.
#include "board_files.h"
#include "reg_rw.h"

#include <cerrno>
#include <regex>

using dmatest::BoardFiles;
using dmatest::ConsoleCapture;

namespace {

class RegisterTool : public ::testing::Test {
protected:
    // The printed page offsets, such as 0x1000, assume 4096-byte pages. The nodes are a 1 MiB user
    // window and a one-page control node.
    void SetUp() override
    {
        if (sysconf(_SC_PAGESIZE) != 4096)
            GTEST_SKIP() << "the cases assume 4096-byte pages";
        board.add_register_nodes();
    }
    // Drops any mapping the tool cached, which would otherwise outlive this board directory and
    // carry into the next test.
    void TearDown() override { cleanup_mmap(); }
    BoardFiles board;
};

TEST_F(RegisterTool, WriteRegPrintsItsThreeLinesInOrderAndStoresTheWord)
{
    struct Case {
        const char* address;
        uint64_t offset;      // where the word lands in the window
        const char* page;     // the page-aligned offset printed
        const char* printed;  // the address as printed
    };
    // Addresses are read with base prefixes: 0x for hex and a leading 0 for octal, so 0400 is 256,
    // like 256 itself. The printed page is the address with its low 12 bits cleared: 0x1300 maps
    // page 0x1000.
    const Case cases[] = {
        {"0x0100", 0x100, "0x0", "0x100"},
        {"256", 0x100, "0x0", "0x100"},     // decimal
        {"0400", 0x100, "0x0", "0x100"},    // octal
        {"0x1300", 0x1300, "0x1000", "0x1300"},
        {"0x0700", 0x700, "0x0", "0x700"},
    };
    uint32_t value = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Zeroing the word first keeps a stale word from passing, and value changes each round: 1,
        // then 0x10003, and so on.
        board.set_word("xdma0_user", c.offset, 0);
        ConsoleCapture console;
        EXPECT_EQ(write_reg(c.address, value), 0);
        const auto out = dmatest::lines(console.out());
        ASSERT_EQ(out.size(), 3u) << console.out();
        EXPECT_EQ(out[0], "character device /dev/xdma0_user opened.");
        EXPECT_TRUE(std::regex_match(out[1], std::regex(std::string("Memory ") + c.page + " mapped at address 0x[0-9a-f]+\\.")))
            << out[1];
        char expected[64];
        std::snprintf(expected, sizeof expected, "Write 32-bits value 0x%08x to %s (0x0x", value, c.printed);
        // Only the start of the line is compared, up to the parenthesis after the address.
        EXPECT_EQ(out[2].rfind(expected, 0), 0u) << out[2];
        EXPECT_EQ(board.word("xdma0_user", c.offset), value);
        value = value * 3 + 0x10000;
    }
}

TEST_F(RegisterTool, ReadRegWrapsWithinThePageAndReusesItsMapping)
{
    board.set_word("xdma0_user", 0x300, 0x9a00);
    board.set_word("xdma0_user", 0x1300, 0x1111);
    // 0x1300 gives the word stored at 0x300, not 0x1111. Only the offset within the 4096-byte page
    // counts: 0x1300 & 0xfff = 0x300.
    EXPECT_EQ(read_reg("0x1300"), 0x9a00);
    EXPECT_EQ(read_reg("0x0300"), 0x9a00);
    EXPECT_EQ(read_reg("0x0302"), 0x9a00);  // taken down to its word

    // With the node gone, only the mapping kept from the first read can
    // still see the window: a second open would fail.
    const int fd = open(board.path("xdma0_user").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(unlink(board.path("xdma0_user").c_str()), 0);
    const uint32_t next = 0x1234;
    // Written through the descriptor still open after the unlink, so the value can reach read_reg
    // only through the mapping of that same file.
    ASSERT_EQ(pwrite(fd, &next, 4, 0x400), 4);
    close(fd);
    EXPECT_EQ(read_reg("0x0400"), 0x1234);
}

TEST_F(RegisterTool, MissingNodeGivesMinusErrno)
{
    ASSERT_EQ(unlink(board.path("xdma0_user").c_str()), 0);
    ASSERT_EQ(unlink(board.path("xdma0_control").c_str()), 0);
    // With neither node present, mapping fails with -ENOENT. read_reg then gives -1, and
    // cleanup_mmap gives -1 because nothing is mapped.
    EXPECT_EQ(init_mmap(), -ENOENT);
    EXPECT_EQ(read_reg("0x0300"), -1);
    EXPECT_EQ(cleanup_mmap(), -1);

    ConsoleCapture console;
    // Both calls fail the same way; between them exactly one line, about the user node, reaches
    // standard error.
    EXPECT_EQ(write_reg("0x0100", 1), -ENOENT);
    const char* argv[] = {"reg_rw", "/dev/xdma0_control", "0x0000", "w"};
    EXPECT_EQ(reg_rw(4, argv), -ENOENT);
    EXPECT_EQ(console.out(), "");
    EXPECT_EQ(console.err(), "character device /dev/xdma0_user opened failed: No such file or directory.\n");
}

TEST_F(RegisterTool, RegisterFileTooShortToMapIsRefusedRatherThanFaulting)
{
    // A load beyond the end of a mapped regular file would end the process.
    board.add_register_nodes(16, 2);
    ConsoleCapture console;
    // The 16-byte user file and 2-byte control file are refused with -ENXIO. The write and reg_rw
    // calls each return 1 and print their own mapping-failed line.
    EXPECT_EQ(init_mmap(), -ENXIO);
    EXPECT_EQ(read_reg("0x0300"), -1);
    EXPECT_EQ(write_reg("0x0100", 1), 1);
    const char* argv[] = {"reg_rw", "/dev/xdma0_control", "0x0000", "w"};
    EXPECT_EQ(reg_rw(4, argv), 1);
    EXPECT_NE(console.err().find("Memory mapping failed: "), std::string::npos);
    EXPECT_NE(console.err().find("Memory 0x100 mapped failed: "), std::string::npos);
    EXPECT_NE(console.err().find("Memory 0x0 mapped failed: "), std::string::npos);
}

TEST_F(RegisterTool, RegRwReadsSilentlyWritesWithItsLineAndIgnoresTheType)
{
    board.set_word("xdma0_control", 0, 0x55);
    {
        ConsoleCapture console;
        const char* argv[] = {"reg_rw", "/dev/xdma0_control", "0x0000", "w"};
        // A type with no data is a read. Four arguments and three both succeed and print nothing.
        EXPECT_EQ(reg_rw(4, argv), 0);
        const char* three[] = {"reg_rw", "/dev/xdma0_control", "0x0000"};
        EXPECT_EQ(reg_rw(3, three), 0);
        EXPECT_EQ(console.out(), "");
        EXPECT_EQ(console.err(), "");
    }
    ConsoleCapture console;
    const char* argv[] = {"reg_rw", "/dev/xdma0_control", "0x0010", "b", "0x1ff"};
    // Type b still writes a whole 32-bit word, so 0x1ff survives instead of being cut to one byte.
    // The word at offset 0 keeps 0x55, so only 0x10 was touched.
    EXPECT_EQ(reg_rw(5, argv), 0);
    EXPECT_EQ(console.out().rfind("Write 32-bits value 0x000001ff to 0x10 (0x0x", 0), 0u) << console.out();
    EXPECT_EQ(board.word("xdma0_control", 0x10), 0x1ffu);
    EXPECT_EQ(board.word("xdma0_control", 0), 0x55u);
}

TEST_F(RegisterTool, RegRwUsageErrorPrintsUsageAndReturnsOne)
{
    ConsoleCapture console;
    const char* argv[] = {"reg_rw", "/dev/xdma0_control"};
    // Too few arguments, and argc 0 with a null argv, each print the usage once, hence two copies.
    EXPECT_EQ(reg_rw(2, argv), 1);
    EXPECT_EQ(reg_rw(0, nullptr), 1);
    EXPECT_EQ(console.out(), "");
    const std::string usage =
        "\nUsage:\treg_rw <device> <address> [[type] data]\n\tdevice  : character device to access\n"
        "\taddress : memory address to access\n\ttype    : access operation type : [b]yte, [h]alfword, [w]ord\n"
        "\tdata    : data to be written for a write\n\n";
    EXPECT_EQ(console.err(), usage + usage);
}

TEST_F(RegisterTool, RevalidateDropsTheMappingOfAReplacedOrVanishedNode)
{
    board.set_word("xdma0_user", 0x300, 1);
    // 0 means the mapping was kept or there was none; 1 means it was dropped.
    EXPECT_EQ(revalidate_mmap(), 0);  // nothing mapped yet
    EXPECT_EQ(read_reg("0x0300"), 1);
    EXPECT_EQ(revalidate_mmap(), 0);  // same node

    // A board that came back is a new node: the old mapping would go on
    // showing the last values of the one that went away.
    ASSERT_EQ(unlink(board.path("xdma0_user").c_str()), 0);
    board.make_file("xdma0_user", 1 << 20);
    board.set_word("xdma0_user", 0x300, 3);
    // The old mapping still shows 1 from the unlinked file until revalidate_mmap sees that the
    // node changed.
    EXPECT_EQ(read_reg("0x0300"), 1);
    EXPECT_EQ(revalidate_mmap(), 1);
    EXPECT_EQ(read_reg("0x0300"), 3);

    ASSERT_EQ(unlink(board.path("xdma0_user").c_str()), 0);
    // A vanished node also drops the mapping, and mapping again then fails with -ENOENT.
    EXPECT_EQ(revalidate_mmap(), 1);
    EXPECT_EQ(init_mmap(), -ENOENT);
}

TEST_F(RegisterTool, CleanupReleasesOnceAndMapsAnewAfterwards)
{
    board.set_word("xdma0_user", 0x700, 0x9a00);
    EXPECT_EQ(init_mmap(), 0);
    // A second init_mmap keeps the existing mapping and succeeds. cleanup_mmap succeeds once, then
    // gives -1, and read_reg maps again on its own.
    EXPECT_EQ(init_mmap(), 0);
    EXPECT_EQ(cleanup_mmap(), 0);
    EXPECT_EQ(cleanup_mmap(), -1);
    EXPECT_EQ(read_reg("0x0700"), 0x9a00);
}

}  // namespace
