/*
 * Tests devlink::RadarDevice against the NodeDirTest folder, where the three board-0 nodes are
 * plain files or pipes. It checks how open() and close() handle the descriptors, counting them
 * through /proc/self/fd so that leaks and double closes show. It also checks that registers are
 * little-endian 32-bit words at byte offsets in the user node, that errors come back as negative
 * errno values or kErrNotOpen, and that moves carry ownership. Streamers come only from an open
 * device, and result_text() turns results into text.
 */
#include "node_dir.h"
#include "radar_device.h"

#include <cerrno>
#include <cstring>
#include <utility>

using devlink::RadarDevice;

namespace {
// This resolves to the fixture's folder through ZELT_XDMA_DIR, which SetUp sets.
constexpr const char* kBase = "/dev/xdma0";
}

using RadarDeviceTest = NodeDirTest;

TEST_F(RadarDeviceTest, OpensTheThreeNodesAndClosesThemAgain)
{
    make_all_files();
    // The count includes the descriptor used to read /proc/self/fd and its "." and ".." entries,
    // so only differences from this baseline are compared.
    const int before = open_descriptors();
    {
        RadarDevice dev;
        EXPECT_FALSE(dev.is_open());
        ASSERT_EQ(dev.open(kBase), 0);
        EXPECT_TRUE(dev.is_open());
        // One descriptor for each of the three nodes.
        EXPECT_EQ(open_descriptors(), before + 3);
        // Opening again replaces the descriptors rather than adding three.
        ASSERT_EQ(dev.open(kBase), 0);
        EXPECT_EQ(open_descriptors(), before + 3);
        dev.close();
        EXPECT_FALSE(dev.is_open());
        EXPECT_EQ(open_descriptors(), before);
        ASSERT_EQ(dev.open(kBase), 0);
    }
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(RadarDeviceTest, MissingNodeGivesMinusErrnoAndLeavesNothingOpen)
{
    const char* const nodes[] = {"xdma0_c2h_0", "xdma0_h2c_0", "xdma0_user"};
    // Each pass removes a different one of the three nodes and recreates the other two, so every
    // position of the failing open is exercised.
    for (const char* missing : nodes) {
        SCOPED_TRACE(missing);
        for (const char* n : nodes)
            if (std::strcmp(n, missing) != 0)
                make_file(n, {0, 0, 0, 0});
        // An earlier pass may have created this node, so it is removed explicitly; removing a file
        // that is not there does no harm.
        std::remove(path(missing).c_str());

        const int before = open_descriptors();
        RadarDevice dev;
        // Whichever node is missing, open() reports -ENOENT and closes any nodes it had already
        // opened.
        EXPECT_EQ(dev.open(kBase), -ENOENT);
        EXPECT_FALSE(dev.is_open());
        EXPECT_EQ(open_descriptors(), before);
        EXPECT_FALSE(dev.get_rx_stream());
        EXPECT_FALSE(dev.get_tx_stream());
        uint32_t v = 0;
        EXPECT_EQ(dev.read_reg(0, v), -9);
    }
}

TEST_F(RadarDeviceTest, FailedReopenClosesThePreviousDevice)
{
    make_all_files();
    const int before = open_descriptors();
    RadarDevice dev;
    ASSERT_EQ(dev.open(kBase), 0);
    // A failed reopen also drops the descriptors of the device that was open before.
    EXPECT_EQ(dev.open("/dev/xdma5"), -ENOENT);
    EXPECT_FALSE(dev.is_open());
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(RadarDeviceTest, RegisterAccessBeforeOpenIsNotOpen)
{
    RadarDevice dev;
    uint32_t v = 0x5a5a5a5a;
    EXPECT_EQ(dev.read_reg(0x100, v), -9);
    // A failed read leaves the caller's value as it was.
    EXPECT_EQ(v, 0x5a5a5a5au);
    EXPECT_EQ(dev.write_reg(0x100, 1), -9);
    EXPECT_EQ(devlink::kErrNotOpen, -9);
}

TEST_F(RadarDeviceTest, RegistersAreLittleEndianWordsAtTheirByteOffset)
{
    make_all_files();
    RadarDevice dev;
    ASSERT_EQ(dev.open(kBase), 0);
    ASSERT_EQ(dev.write_reg(0x100, 0x11223344u), 0);
    ASSERT_EQ(dev.write_reg(0x700, 0xCAFEF00Du), 0);
    const auto user = contents("xdma0_user");
    // Register writes go in place in the 4096-byte file and never make it longer.
    ASSERT_EQ(user.size(), 4096u);
    // 0x11223344 is stored lowest byte first: 44 33 22 11 at 0x100.
    EXPECT_EQ(std::vector<uint8_t>(user.begin() + 0x100, user.begin() + 0x104), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(std::vector<uint8_t>(user.begin() + 0x700, user.begin() + 0x704), (std::vector<uint8_t>{0x0D, 0xF0, 0xFE, 0xCA}));
    // The bytes on either side stay zero, so each write covers exactly four bytes.
    EXPECT_EQ(user[0xFF], 0);
    EXPECT_EQ(user[0x104], 0);

    uint32_t v = 0;
    ASSERT_EQ(dev.read_reg(0x100, v), 0);
    EXPECT_EQ(v, 0x11223344u);
    ASSERT_EQ(dev.read_reg(0x700, v), 0);
    EXPECT_EQ(v, 0xCAFEF00Du);
}

TEST_F(RadarDeviceTest, ShortRegisterReadIsAnInputOutputError)
{
    make_file("xdma0_c2h_0");
    make_file("xdma0_h2c_0");
    make_file("xdma0_user", {1, 2, 3, 4, 5, 6});
    RadarDevice dev;
    ASSERT_EQ(dev.open(kBase), 0);
    uint32_t v = 77;
    // Offset 4 in the six-byte file has only two bytes behind it, which counts as a short transfer
    // rather than a partial value.
    EXPECT_EQ(dev.read_reg(4, v), -5);   // two bytes left
    EXPECT_EQ(dev.read_reg(64, v), -5);  // past the end
    EXPECT_EQ(v, 77u);
    ASSERT_EQ(dev.read_reg(0, v), 0);
    // Bytes 01 02 03 04 read as a little-endian word give 0x04030201.
    EXPECT_EQ(v, 0x04030201u);
}

TEST_F(RadarDeviceTest, RegisterNodeThatCannotSeekGivesItsErrno)
{
    // A register read must never fall back to reading "somewhere".
    make_file("xdma0_c2h_0");
    make_file("xdma0_h2c_0");
    make_fifo("xdma0_user");
    RadarDevice dev;
    ASSERT_EQ(dev.open(kBase), 0);
    uint32_t v = 0;
    EXPECT_EQ(dev.read_reg(0, v), -ESPIPE);
    EXPECT_EQ(dev.write_reg(0, 1), -ESPIPE);
}

TEST_F(RadarDeviceTest, MoveLeavesTheSourceClosedAndOwningNothing)
{
    make_all_files();
    const int before = open_descriptors();
    auto source = std::make_unique<RadarDevice>();
    ASSERT_EQ(source->open(kBase), 0);
    // The move leaves the source owning nothing, so destroying it must not close the target's
    // three descriptors.
    RadarDevice target(std::move(*source));
    EXPECT_FALSE(source->is_open());
    EXPECT_TRUE(target.is_open());
    EXPECT_FALSE(source->get_tx_stream());
    source.reset();  // must close none of the target's descriptors
    EXPECT_EQ(open_descriptors(), before + 3);
    ASSERT_EQ(target.write_reg(8, 0xA5A5A5A5u), 0);
    uint32_t v = 0;
    ASSERT_EQ(target.read_reg(8, v), 0);
    EXPECT_EQ(v, 0xA5A5A5A5u);
}

TEST_F(RadarDeviceTest, MoveAssignmentClosesTheTargetsOwnNodesFirst)
{
    make_all_files();
    const int before = open_descriptors();
    RadarDevice a, b;
    ASSERT_EQ(a.open(kBase), 0);
    ASSERT_EQ(b.open(kBase), 0);
    EXPECT_EQ(open_descriptors(), before + 6);
    // Move assignment closes b's own three nodes before taking a's, so the count falls from six to
    // three.
    b = std::move(a);
    EXPECT_EQ(open_descriptors(), before + 3);
    EXPECT_FALSE(a.is_open());
    EXPECT_TRUE(b.is_open());

    RadarDevice& alias = b;
    // A self-move keeps the device open and its descriptors untouched.
    b = std::move(alias);
    EXPECT_TRUE(b.is_open());
    EXPECT_EQ(open_descriptors(), before + 3);

    // Assigning a closed device closes every node b held.
    b = RadarDevice();
    EXPECT_FALSE(b.is_open());
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(RadarDeviceTest, StreamersOnlyFromAnOpenDevice)
{
    RadarDevice dev;
    EXPECT_FALSE(dev.get_rx_stream());
    EXPECT_FALSE(dev.get_tx_stream());
    make_all_files();
    ASSERT_EQ(dev.open(kBase), 0);
    EXPECT_TRUE(dev.get_rx_stream());
    EXPECT_TRUE(dev.get_tx_stream());
    dev.close();
    EXPECT_FALSE(dev.get_tx_stream());
}

TEST(DevlinkResult, TextOfAResult)
{
    // Non-negative results, such as byte counts, read as "Success"; negative ones give strerror of
    // the matching errno.
    EXPECT_STREQ(devlink::result_text(0), "Success");
    EXPECT_STREQ(devlink::result_text(1024), "Success");
    EXPECT_STREQ(devlink::result_text(-ENOENT), std::strerror(ENOENT));
    EXPECT_STREQ(devlink::result_text(devlink::kErrShortTransfer), std::strerror(EIO));
}
