// Devices over a board made of plain files: enumeration, open options, the
// register command channel and the setter cache, one-frame direct I/O.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "kovra_api.h"
#include "test_support.h"
#include "transport.h"

namespace {

// Each test gets a fresh temporary directory holding a board made of plain files, and node lookups
// are pointed at that directory for the test's lifetime. A test may leave dev_ open; TearDown
// closes it.
class PlainBoard : public ::testing::Test {
protected:
    void SetUp() override { kt::make_plain_board(dir_.path()); }
    void TearDown() override
    {
        // Tests that close the device themselves reset dev_ to nullptr first, so this close runs
        // at most once per descriptor.
        if (dev_)
            kt::capture_stdout([&] { kovra_close_device(dev_); });
    }
    // The result goes into dev_ so that TearDown closes it. The start-up messages are captured so
    // they stay out of the test log.
    kovra_device_descriptor* open(const char* opts = "devid:0")
    {
        kt::capture_stdout([&] { dev_ = kovra_open_device(opts); });
        return dev_;
    }
    // Board 0's register node; the kt register helpers read and write it by byte offset, one
    // 32-bit word at a time.
    std::string user() const { return dir_.file("xdma0_user"); }

    kt::TempDir dir_;
    // Declared after dir_, so it is built from a directory that already exists and is destroyed
    // before that directory is removed.
    kt::NodeDirScope scope_{dir_.path()};
    kovra_device_descriptor* dev_ = nullptr;
};

TEST_F(PlainBoard, OpenReportsTheHandshakeAndDefaults)
{
    // Open reads words 0x000 and 0x100 and prints them as the write and read flow-control values.
    // Seeding them with 1 and 3 is what gives the expected WR=0x01 RD=0x03 line.
    kt::set_register(user(), 0x000, 0x1);
    kt::set_register(user(), 0x100, 0x3);
    std::string out = kt::capture_stdout([&] { dev_ = kovra_open_device("devid:0"); });
    ASSERT_NE(dev_, nullptr);
    EXPECT_NE(out.find("Init: FlowCtrl WR=0x01 RD=0x03\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Init: Codebook set (first 410 bits=1, rest=0, 512 bytes).\n"), std::string::npos);
    EXPECT_NE(out.find("kovra(id: 0) 启动正常.\n"), std::string::npos);
    uint64_t lo = 0;
    uint32_t fs = 0, bw = 0;
    kovra_get_tx_lo_freq(dev_, &lo);
    kovra_get_tx_sampling_freq(dev_, 9, &fs);
    kovra_get_rx_rf_bandwidth(dev_, &bw);
    EXPECT_EQ(lo, 2690000000ull);
    EXPECT_EQ(fs, 30720000u);
    EXPECT_EQ(bw, 30720000u);
    int version = 0;
    EXPECT_EQ(kovra_get_model_version(dev_, &version), 0);
    EXPECT_EQ(version, 4000);
    // A null output pointer is refused with -22, the value of KOVRA_ERR_INVALID in the Results
    // test.
    EXPECT_EQ(kovra_get_rx1_rf_gain(dev_, nullptr), -22);
}

TEST_F(PlainBoard, OpeningAMissingBoardFailsWithTheNodeNamed)
{
    kovra_device_descriptor* d = nullptr;
    // The temporary directory only has board 0, so board 3's register node is the first thing that
    // fails to open.
    std::string out = kt::capture_stdout([&] { d = kovra_open_device("devid:3"); });
    EXPECT_EQ(d, nullptr);
    EXPECT_NE(out.find("Error: Failed to open /dev/xdma3_user. Is xdma.ko loaded?\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Can not init interface.\n"), std::string::npos);
}

TEST_F(PlainBoard, MissingStreamNodeClosesWhatWasOpened)
{
    // Only the receive stream node is removed, so open gets as far as that node before it fails
    // and returns nullptr.
    unlink(dir_.file("xdma0_c2h_0").c_str());
    kovra_device_descriptor* d = nullptr;
    // Null options open with the default configuration, which names board 0.
    std::string out = kt::capture_stdout([&] { d = kovra_open_device(nullptr); });
    EXPECT_EQ(d, nullptr);
    EXPECT_NE(out.find("Error: Failed to open RX channel /dev/xdma0_c2h_0.\n"), std::string::npos) << out;
}

// Every setter lands on its register: bank by chip id (paired commands share
// a bank between chips 2k-1 and 2k), 8 bytes per command.
TEST_F(PlainBoard, SettersWriteTheirCommandRegisters)
{
    ASSERT_NE(open(), nullptr);
    using Set32 = int (*)(kovra_device_descriptor*, uint8_t, uint32_t);
    // Each row is one setter, the chip id passed to it, and the register offset its parameter must
    // reach.
    struct Case {
        const char* name;
        Set32 set;
        uint8_t chip;
        uint32_t offset;
    } cases[] = {
        {"rx1_rf_gain", kovra_set_rx1_rf_gain, 3, 0x1100},
        {"rx2_rf_gain", kovra_set_rx2_rf_gain, 3, 0x3120},
        {"tx_sampling_freq", kovra_set_tx_sampling_freq, 1, 0x00E8},
        {"tx_sampling_freq", kovra_set_tx_sampling_freq, 2, 0x00E8},
        {"tx1_attenuation", kovra_set_tx1_attenuation, 4, 0x10F8},
        {"tx_rf_bandwidth", kovra_set_tx_rf_bandwidth, 5, 0x2108},
        {"hwbuf_depth", kovra_set_hwbuf_depth, 2, 0x0110},
        {"ref_clock", kovra_set_ref_clock, 0, 0x00A0},
        {"pps_select", kovra_set_pps_select, 1, 0x10A8},
        {"auxdac1", kovra_set_auxdac1, 2, 0x20B0},
        {"duplex_select", kovra_set_duplex_select, 0, 0x00C0},
        {"rx_sampling_freq", kovra_set_rx_sampling_freq, 1, 0x10D8},
        {"rx_rf_bandwidth", kovra_set_rx_rf_bandwidth, 0, 0x00E0},
        {"tx2_attenuation", kovra_set_tx2_attenuation, 2, 0x2118},
    };
    // The value goes up before every call, giving 0x1235, 0x1236 and so on. Every row therefore
    // writes its own value, and a register still holding an earlier row's value fails. This
    // matters for the two tx_sampling_freq rows, which share offset 0x00E8.
    uint32_t value = 0x1234;
    for (const Case& c : cases) {
        ++value;
        std::string out = kt::capture_stdout([&] { EXPECT_EQ(c.set(dev_, c.chip, value), 0) << c.name; });
        EXPECT_EQ(kt::get_register(user(), c.offset), value) << c.name << " chip " << int(c.chip);
        // A 32-bit parameter still fills the whole 8-byte command slot, so the upper word must
        // read back as zero.
        EXPECT_EQ(kt::get_register(user(), c.offset + 4), 0u) << c.name;
        char line[128];
        snprintf(line, sizeof line, "[CMD] rf_id=%u cmd_id=%u offset=0x%04X param=0x%X\n", c.chip,
                 (c.offset & 0xFFF) >> 3, c.offset, value);
        EXPECT_EQ(out, line);
    }
}

TEST_F(PlainBoard, ByteWideAndEightByteParameters)
{
    ASSERT_NE(open(), nullptr);
    kt::capture_stdout([&] {
        // 0x1A0562480 splits into the high word 0x00000001 and the low word 0xA0562480, checked
        // below at 0x112C and 0x1128.
        EXPECT_EQ(kovra_set_tx_lo_freq(dev_, 1, 0x00000001A0562480ull), 0);
        EXPECT_EQ(kovra_set_rx_lo_freq(dev_, 1, 0x123456789ull), 0);
        EXPECT_EQ(kovra_enable_timestamp(dev_, 1, 1), 0);
        EXPECT_EQ(kovra_set_rx_ant_enable(dev_, 2, 0xFF), 0);
        EXPECT_EQ(kovra_set_trxsw_fpga_enable(dev_, 0, 1), 0);
    });
    EXPECT_EQ(kt::get_register(user(), 0x1128), 0xA0562480u) << "low word at the offset";
    EXPECT_EQ(kt::get_register(user(), 0x112C), 0x00000001u) << "high word at offset + 4";
    EXPECT_EQ(kt::get_register(user(), 0x00F0), 0x23456789u) << "paired command, chips 1-2 in bank 0";
    EXPECT_EQ(kt::get_register(user(), 0x00F4), 0x1u);
    EXPECT_EQ(kt::get_register(user(), 0x10D0), 1u);
    EXPECT_EQ(kt::get_register(user(), 0x20B8), 0xFFu);
    EXPECT_EQ(kt::get_register(user(), 0x00C8), 1u);
    uint64_t lo = 0;
    // The getter returns the last accepted setter value, here the full 64-bit frequency rather
    // than one of its words.
    kovra_get_tx_lo_freq(dev_, &lo);
    EXPECT_EQ(lo, 0x00000001A0562480ull);
}

TEST_F(PlainBoard, RefusedSetterKeepsTheCache)
{
    ASSERT_NE(open(), nullptr);
    // This accepted value, 20, is what both refused calls below must leave in place.
    kt::capture_stdout([&] { ASSERT_EQ(kovra_set_rx1_rf_gain(dev_, 1, 20), 0); });
    std::string out = kt::capture_stderr([&] {
        // Commands shared by chip pairs start at chip 1, so chip 0 is rejected before any register
        // is written.
        kt::capture_stdout([&] { EXPECT_EQ(kovra_set_rx1_rf_gain(dev_, 0, 55), -22) << "chip 0 of a paired command"; });
    });
    uint32_t gain = 0;
    EXPECT_EQ(kovra_get_rx1_rf_gain(dev_, &gain), 0);
    EXPECT_EQ(gain, 20u);
    EXPECT_NE(out.find("send_cmd_pcie: Invalid rf chip id 0\n"), std::string::npos) << out;

    // A window that is not mapped: the command channel refuses with -5.
    kovra_transport* t = kovra_get_transport(dev_);
    // The real mapping is saved and put back straight after the one refused call, so it is in
    // place for the rest of the test and for TearDown.
    uint32_t* saved = t->link->map_base;
    t->link->map_base = nullptr;
    out = kt::capture_stderr([&] { EXPECT_EQ(kovra_set_rx1_rf_gain(dev_, 1, 77), -5); });
    t->link->map_base = saved;
    EXPECT_EQ(out, "[CMD] Error: mmap not available.\n");
    kovra_get_rx1_rf_gain(dev_, &gain);
    EXPECT_EQ(gain, 20u);
    // A null descriptor gives -14, KOVRA_ERR_NULL_DEVICE, rather than the -22 of a bad argument.
    EXPECT_EQ(kovra_set_rx1_rf_gain(nullptr, 1, 1), -14);
}

TEST_F(PlainBoard, WriteThenReadReturnsTheRegister)
{
    ASSERT_NE(open(), nullptr);
    kovra_transport* t = kovra_get_transport(dev_);
    uint64_t v = 0x1122334455667788ull;
    // Chip 2, command 37 lands at 0x2000 + 37 * 8 = 0x2128. With the last argument 1 the value is
    // written and then read back; only its low word is checked in the file.
    EXPECT_EQ(send_then_recv_cmd_pcie(t, 2, 37, &v, 8, 1), 0);
    EXPECT_EQ(kt::get_register(user(), 0x2128), 0x55667788u);
    uint16_t narrow = 0;
    // With the last argument 0 the register is only read: the zero in narrow is not written, and
    // the low 16 bits of the earlier value come back.
    EXPECT_EQ(send_then_recv_cmd_pcie(t, 2, 37, &narrow, 2, 0), 0);
    EXPECT_EQ(narrow, 0x7788u) << "stored at the width asked for";
    EXPECT_EQ(send_then_recv_cmd_pcie(t, 2, 37, nullptr, 8, 0), -22);
    // Widths of 2 and 8 bytes are accepted here; 3 is refused both by the read-back call and by
    // the plain send.
    EXPECT_EQ(send_then_recv_cmd_pcie(t, 2, 37, &v, 3, 0), -22);
    EXPECT_EQ(send_cmd_pcie(t, 2, 37, &v, 3), -22);
}

TEST(Enumeration, FindsBoards0And2)
{
    kt::TempDir dir;
    kt::NodeDirScope scope(dir.path());
    kt::make_plain_board(dir.path(), 0);
    kt::make_plain_board(dir.path(), 2);
    // Zeroing word 0 of board 2 is what makes its aurora_ok read 0 below.
    kt::set_register(dir.file("xdma2_user"), 0, 0);

    kovra_device_info infos[4];
    // Filling the array with 0x7F bytes makes any field that enumeration fails to set show up as
    // garbage.
    std::memset(infos, 0x7F, sizeof infos);
    ASSERT_EQ(kovra_enumerate_devices(infos, 4), 2);
    EXPECT_EQ(infos[0].id, 0u);
    EXPECT_STREQ(infos[0].label, "ZELT XDMA SDR (id=0)");
    EXPECT_STREQ(infos[0].serial, "UNKNOWN");
    EXPECT_EQ(infos[0].num_channels, 2);
    EXPECT_EQ(infos[0].aurora_ok, 1);
    EXPECT_EQ(infos[1].id, 2u);
    EXPECT_STREQ(infos[1].label, "ZELT XDMA SDR (id=2)");
    EXPECT_EQ(infos[1].aurora_ok, 0) << "word 0 is zero";

    // The return value is the number of entries filled. Board 2 exists but is not reported once
    // the single slot is used.
    EXPECT_EQ(kovra_enumerate_devices(infos, 1), 1) << "stops at the array length";
    EXPECT_EQ(kovra_enumerate_devices(nullptr, 4), -22);
    EXPECT_EQ(kovra_enumerate_devices(infos, 0), -22);
}

TEST(Enumeration, UnreadableNodeStillCountsWithoutSerial)
{
    kt::TempDir dir;
    kt::NodeDirScope scope(dir.path());
    // A directory passes an existence check but cannot be opened read-write. The board is counted,
    // with an empty serial and aurora_ok 0.
    ASSERT_EQ(mkdir(dir.file("xdma1_user").c_str(), 0755), 0);  // exists, cannot be opened read-write
    kovra_device_info info[2];
    ASSERT_EQ(kovra_enumerate_devices(info, 2), 1);
    EXPECT_EQ(info[0].id, 1u);
    EXPECT_STREQ(info[0].serial, "");
    EXPECT_EQ(info[0].aurora_ok, 0);
}

// A plain file standing in for the register node may be shorter than the
// window: it is listed without a status and not opened, rather than read
// past its end (SIGBUS). The stream nodes are empty files, as a folder of
// empty stand-ins has them.
TEST(RegisterWindow, FileShorterThanTheWindowIsNeverMappedPastItsEnd)
{
    const struct {
        const char* name;
        size_t bytes;
        // Enumeration only needs the first 4096 bytes, while open maps the whole
        // KOVRA_REG_WINDOW_SIZE. The two flags therefore differ for files in between.
        bool enumeration_reads;  // the first 4096 bytes are there
        bool opens;              // the whole window is there
    } cases[] = {
        {"empty", 0, false, false},
        {"a few bytes", 100, false, false},
        {"one byte short of a page", 4095, false, false},
        {"one page", 4096, true, false},
        {"one byte short of the window", KOVRA_REG_WINDOW_SIZE - 1, true, false},
        {"the whole window", KOVRA_REG_WINDOW_SIZE, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kt::TempDir dir;
        kt::NodeDirScope scope(dir.path());
        std::vector<uint8_t> window(c.bytes, 0);
        // Setting byte 0 makes word 0 non-zero wherever it can be read, so a readable file gives
        // aurora_ok 1. The empty case has no byte to set.
        if (!window.empty())
            window[0] = 1;
        kt::write_file(dir.file("xdma0_user"), window);
        // The other three nodes exist, so open's failure comes only from the register file's size.
        for (const char* node : {"xdma0_control", "xdma0_h2c_0", "xdma0_c2h_0"})
            kt::write_file(dir.file(node), {});

        kovra_device_info info[2];
        std::memset(info, 0x7F, sizeof info);
        ASSERT_EQ(kovra_enumerate_devices(info, 2), 1);
        EXPECT_EQ(info[0].id, 0u);
        EXPECT_STREQ(info[0].serial, c.enumeration_reads ? "UNKNOWN" : "");
        EXPECT_EQ(info[0].aurora_ok, c.enumeration_reads ? 1 : 0);

        kovra_device_descriptor* d = nullptr;
        const std::string out = kt::capture_stdout([&] { d = kovra_open_device("devid:0"); });
        EXPECT_EQ(d != nullptr, c.opens) << out;
        if (!c.opens) {
            EXPECT_NE(out.find("Error: MMAP failed.\n"), std::string::npos) << out;
        }
        // Only the whole-window case opens. Its descriptor is closed here because the loop's next
        // pass builds a new directory.
        if (d)
            kt::capture_stdout([&] { kovra_close_device(d); });
    }
}

TEST(OpenOptions, ParsesKeysUpToCommaOrSemicolon)
{
    struct Case {
        const char* opts;
        uint8_t devid;
        int format;
        uint32_t nsamples;
    } cases[] = {
        {"devid:1,format:float;nsamples_recv_frame:4096", 1, KOVRA_FORMAT_FLOAT, 4096},
        {"nsamples_recv_frame:4096;format:float,devid:1", 1, KOVRA_FORMAT_FLOAT, 4096},
        {"devid:1,format:FLOAT", 1, KOVRA_FORMAT_INT16, 30720},
        {"format:int16", 0, KOVRA_FORMAT_INT16, 30720},
        {"", 0, KOVRA_FORMAT_INT16, 30720},
        {"nsamples_recv_frame:99999", 0, KOVRA_FORMAT_INT16, 30720},
        {"devid:7", 7, KOVRA_FORMAT_INT16, 30720},
    };
    for (const Case& c : cases) {
        // Starting values: board 0, 30720 samples per frame, int16. The rows below show which of
        // these survive each string.
        kovra_open_config cfg{0, 2, 30720, KOVRA_FORMAT_INT16};
        kt::capture_stdout([&] { EXPECT_EQ(parse_value_from_string(c.opts, &cfg), KOVRA_OK) << c.opts; });
        EXPECT_EQ(cfg.devid, c.devid) << c.opts;
        EXPECT_EQ(cfg.format, c.format) << c.opts;
        EXPECT_EQ(cfg.nsamples_recv_frame, c.nsamples) << c.opts;
    }
    kovra_open_config cfg{0, 2, 30720, KOVRA_FORMAT_INT16};
    // Each devid key is echoed on stdout in this form.
    EXPECT_EQ(kt::capture_stdout([&] { parse_value_from_string("devid:1", &cfg); }), "devid: 1\n");
}

// One frame through the direct path: the transmit node receives a whole
// frame, the j-th enabled channel in slot j with Q before I.
TEST_F(PlainBoard, DirectTransmitWritesOneFrame)
{
    // The float format makes the direct path scale and round floats into 16-bit words.
    ASSERT_NE(open("format:float"), nullptr);
    std::vector<float> ch1(2 * 100);
    for (int i = 0; i < 100; ++i) {
        ch1[2 * i] = 0.5f;
        ch1[2 * i + 1] = -1.0f;
    }
    // Only channel 1 is supplied and mask 0x2 enables only it, so it is the first enabled channel
    // and goes to slot 0.
    void* bufs[8] = {nullptr, ch1.data()};
    EXPECT_EQ(kovra_write_samples_multiport(dev_, bufs, 0, 0x2, 0, 0), KOVRA_ERR_INVALID);
    EXPECT_EQ(kovra_write_samples_multiport(dev_, bufs, 100, 0, 0, 0), KOVRA_ERR_INVALID) << "mask 0";
    // The return value is the number of samples taken. The node still receives a full frame, with
    // the rows past sample 100 zero-filled.
    ASSERT_EQ(kovra_write_samples_multiport(dev_, bufs, 100, 0x2, 0, 0), 100);
    std::vector<uint8_t> f = kt::read_file(dir_.file("xdma0_h2c_0"));
    ASSERT_EQ(f.size(), 160000u);
    int16_t slot0[2];
    std::memcpy(slot0, f.data() + KOVRA_PAYLOAD_OFFSET, 4);
    EXPECT_EQ(slot0[0], -32767) << "Q first";
    // I = 0.5 scales to 0.5 * 32767 = 16383.5, which rounds to 16384. Q = -1.0 gives -32767.
    EXPECT_EQ(slot0[1], 16384) << "then I, rounded";
    // Each row holds 8 slots of 4 bytes. Row 100, the first after the supplied samples, starts 32
    // * 100 bytes into the payload.
    std::memcpy(slot0, f.data() + KOVRA_PAYLOAD_OFFSET + 32 * 100, 4);
    EXPECT_EQ(slot0[1], 0) << "rows past the supplied samples are zero";
}

// A frame with Q in the low half, as the direct path lays it out; word
// (r, c) names its row and slot so a wrong offset cannot go unnoticed.
uint32_t direct_word(uint32_t r, uint32_t c)
{
    // For example, row 5 in slot 2 holds Q = 2001 and I = 5. The +1 keeps slot 0's Q non-zero.
    return kt::iq_word(static_cast<int16_t>(1000 * c + 1), static_cast<int16_t>(r));  // Q = c-coded, I = row
}

TEST_F(PlainBoard, DirectReceiveUnpacksThePayloadFromItsFirstRow)
{
    // The receive node's contents are written before open, so the first read finds this frame.
    kt::write_file(dir_.file("xdma0_c2h_0"), kt::make_frame(direct_word));
    ASSERT_NE(open(), nullptr);
    std::vector<int16_t> out(2 * 4097);
    void* bufs[8] = {out.data()};
    std::string msg;
    // A request beyond one frame's payload is refused before anything is read from the node.
    msg = kt::capture_stdout([&] { EXPECT_EQ(kovra_read_samples_multiport(dev_, bufs, 4097, 1, nullptr), KOVRA_ERR_INVALID); });
    EXPECT_EQ(msg, "[RX] Error: req samples 4097 > max payload 4096\n");
    ASSERT_EQ(kovra_read_samples_multiport(dev_, bufs, 4096, 1, nullptr), 4096);
    for (int j : {0, 1, 4095}) {
        EXPECT_EQ(out[2 * j], j) << "I of sample " << j << " is payload row " << j;
        EXPECT_EQ(out[2 * j + 1], 1) << "Q of sample " << j << ": slot 0";
    }
}

// Eight channels, the frame behind some garbage: found as a stream finds
// it, every channel from its own slot, nothing of the marker words.
TEST_F(PlainBoard, DirectReceiveFindsTheFrameAndReadsEveryChannel)
{
    std::vector<uint8_t> c2h(300, 0x11);
    // Bytes 100 to 226 (127 bytes) are marker-like filler followed by ordinary bytes, so the
    // search has to skip a near-match before the real frame.
    std::fill(c2h.begin() + 100, c2h.begin() + 227, 0x5A);  // one byte short of a header
    std::vector<uint8_t> f = kt::make_frame(direct_word);
    c2h.insert(c2h.end(), f.begin(), f.end());
    kt::write_file(dir_.file("xdma0_c2h_0"), c2h);
    ASSERT_NE(open(), nullptr);
    std::vector<std::vector<int16_t>> out(8, std::vector<int16_t>(2 * 4096));
    void* bufs[8];
    for (int c = 0; c < 8; ++c)
        bufs[c] = out[c].data();
    ASSERT_EQ(kovra_read_samples_multiport(dev_, bufs, 4096, 0xFF, nullptr), 4096);
    for (int c = 0; c < 8; ++c)
        for (int j : {0, 4092, 4095})
            EXPECT_EQ(kt::iq_word(out[c][2 * j], out[c][2 * j + 1]),
                      kt::iq_word(static_cast<int16_t>(j), static_cast<int16_t>(1000 * c + 1)))
                << "channel " << c << " sample " << j;
}

TEST_F(PlainBoard, DirectReceiveFailsWithoutAFrame)
{
    struct Case {
        std::vector<uint8_t> content;
        const char* what;
    } cases[] = {
        {std::vector<uint8_t>(1000, 1), "end of data before a frame is complete"},
        {std::vector<uint8_t>(20 * KOVRA_FRAME_SIZE, 0x11), "no header in 16 frames' worth of bytes"},
    };
    // Each case rewrites the node and opens a new device. The device is closed and dev_ cleared at
    // the end of every pass, so TearDown does not close it again.
    for (const Case& c : cases) {
        kt::write_file(dir_.file("xdma0_c2h_0"), c.content);
        ASSERT_NE(open(), nullptr);
        std::vector<int16_t> out(2 * 16);
        void* bufs[8] = {out.data()};
        // Both running out of data and giving up the header search return KOVRA_ERR_IO.
        kt::capture_stdout([&] { EXPECT_EQ(kovra_read_samples_multiport(dev_, bufs, 16, 1, nullptr), KOVRA_ERR_IO) << c.what; });
        kt::capture_stdout([&] { kovra_close_device(dev_); });
        dev_ = nullptr;
    }
}

TEST(OpenOptions, RefusesABoardIndexOutside0To7AndValuesThatAreNotNumbers)
{
    // The list covers numbers past 7, negatives, non-numbers, an empty value, trailing characters,
    // overflow, and a bad second key after a valid devid:2.
    const char* refused[] = {"devid:8",   "devid:256", "devid:-1",  "devid:abc", "devid:",
                             "devid:1x",  "devid:99999999999999999999", "nsamples_recv_frame:abc",
                             "nsamples_recv_frame:-5", "devid:2,nsamples_recv_frame:4k"};
    for (const char* opts : refused) {
        kovra_open_config cfg{3, 2, 30720, KOVRA_FORMAT_INT16};
        std::string err = kt::capture_stderr([&] { EXPECT_EQ(parse_value_from_string(opts, &cfg), KOVRA_ERR_INVALID) << opts; });
        EXPECT_FALSE(err.empty()) << opts << ": says why";
        // Even devid:2, which came before the bad key, is not applied. A refused string leaves
        // every field as it was.
        EXPECT_EQ(cfg.devid, 3) << opts << ": nothing taken from a refused string";
        EXPECT_EQ(cfg.nsamples_recv_frame, 30720u) << opts;
    }
    kovra_open_config cfg{0, 2, 30720, KOVRA_FORMAT_INT16};
    // Spaces around a number are accepted, and a frame size of 0 is taken as given.
    kt::capture_stdout([&] { EXPECT_EQ(parse_value_from_string("devid: 5 ,nsamples_recv_frame:0", &cfg), KOVRA_OK); });
    EXPECT_EQ(cfg.devid, 5);
    EXPECT_EQ(cfg.nsamples_recv_frame, 0u);
}

// Board 0 is present: an index that a byte would wrap to 0 must not open it.
TEST_F(PlainBoard, OpenRefusesAnOutOfRangeIndexWithoutTouchingABoard)
{
    for (const char* opts : {"devid:256", "devid:8", "devid:zero"}) {
        // d starts non-null, so the check below shows that open itself returned nullptr.
        kovra_device_descriptor* d = reinterpret_cast<kovra_device_descriptor*>(1);
        errno = 0;
        std::string out = kt::capture_stdout([&] { kt::capture_stderr([&] { d = kovra_open_device(opts); }); });
        EXPECT_EQ(d, nullptr) << opts;
        EXPECT_EQ(errno, EINVAL) << opts;
        // No Init: line means the refusal came before any board node was touched. For devid:256
        // that matters because a byte would wrap it to board 0, which exists.
        EXPECT_EQ(out.find("Init:"), std::string::npos) << opts << ": no node opened\n" << out;
    }
}

TEST(Results, NamesKeepTheirNumbersAndHaveTexts)
{
    const std::pair<int, int> numbers[] = {
        {KOVRA_OK, 0},           {KOVRA_ERR_NOT_ACTIVE, -1},   {KOVRA_ERR_IO, -5},
        {KOVRA_ERR_NOT_OPEN, -9}, {KOVRA_ERR_NO_MEMORY, -12},  {KOVRA_ERR_NULL_DEVICE, -14},
        {KOVRA_ERR_NO_DEVICE, -19}, {KOVRA_ERR_INVALID, -22}, {KOVRA_ERR_ALREADY, -114},
    };
    std::set<std::string> texts;
    // Each name must keep its fixed number. Its text goes into a set, so duplicate texts would
    // make the set smaller than the table.
    for (auto [name, number] : numbers) {
        EXPECT_EQ(name, number);
        texts.insert(kovra_strerror(name));
    }
    EXPECT_EQ(texts.size(), std::size(numbers)) << "each result its own text";
    // Positive results are counts, such as a read of 4096 samples, and read as success.
    EXPECT_STREQ(kovra_strerror(4096), "success") << "a count";
    EXPECT_STREQ(kovra_strerror(KOVRA_ERR_NO_DEVICE), "device node missing or gone");
    // Codes outside the table get a generic text instead of failing.
    EXPECT_STREQ(kovra_strerror(-7777), "unknown error");
}

}  // namespace
