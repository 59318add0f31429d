// HardwareInterface against a board of plain files and against xdma-sim:
// the status poll, file transfers, the speed check's failure path and the
// reset pulse.
#include "board_files.h"
#include "lamp_board.h"
#include "led.h"
#include "modal_dismisser.h"
#include "node_status.h"
#include "node_status_page.h"
#include "reg_rw.h"
#include "sim_process.h"

#include <QCoreApplication>

#include <cerrno>

using dmatest::BoardFiles;
using dmatest::ConsoleCapture;
using hwtest::LampBoard;

namespace {

// Fixture for a board made of plain files. `LampBoard` holds the `HardwareInterface` under test
// (`lamps.hardware`) and the widgets it paints. `shown()` reads them back as link/Aurora A/Aurora
// B followed by the temperature text.
class PlainBoard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests below unlink and recreate `xdma0_control` and `xdma0_user` from these nodes to
        // make the link or the register window disappear.
        board.add_register_nodes();
        // An empty host-to-card node, so a test can read back exactly what a send wrote (3000
        // bytes) or confirm that nothing was written (size 0).
        board.make_file("xdma0_h2c_0", 0);
    }
    // Drops the register mapping that the interface keeps between polls, so each test maps its own
    // files rather than one left from an earlier test.
    void TearDown() override { cleanup_mmap(); }

    // Aurora A's status word is at 0x300 of the register node, Aurora B's at 0x400 and the
    // temperature word at 0x700.
    void setRegisters(uint32_t auroraA, uint32_t auroraB, uint32_t temperature)
    {
        board.set_word("xdma0_user", 0x300, auroraA);
        board.set_word("xdma0_user", 0x400, auroraB);
        board.set_word("xdma0_user", 0x700, temperature);
    }

    BoardFiles board;
    LampBoard lamps;
};

// The first lamp follows the link node, not the registers, so it stays green in every case. An
// Aurora lamp is green only for the value 1: 3, 0 and 2 all leave it grey. An all-ones temperature
// word shows dashes.
TEST_F(PlainBoard, StatusPollShowsLinkOpticalLinksAndTemperature)
{
    const struct {
        uint32_t a, b, temperature;
        const char* shown;
    } cases[] = {
        {1, 1, 0x9A00, "green/green/green 30.02 ℃"},
        {3, 1, 0x9A00, "green/grey/green 30.02 ℃"},  // only 1 counts as up
        {0, 2, 0x9A00, "green/grey/grey 30.02 ℃"},
        {1, 0xFFFFFFFF, 0xFFFFFFFF, "green/green/grey -- ℃"},
    };
    for (const auto& c : cases) {
        setRegisters(c.a, c.b, c.temperature);
        lamps.hardware.getDeviceStatus();
        EXPECT_EQ(lamps.shown().toStdString(), c.shown);
    }
    // The capture opens only after the loop, so it checks one extra poll with the lamps already
    // lit.
    ConsoleCapture console;
    lamps.hardware.getDeviceStatus();
    EXPECT_EQ(console.out(), "");  // the poll is silent
    EXPECT_EQ(console.err(), "");
}

TEST_F(PlainBoard, NoStaleLampsWhenTheBoardGoesAndComesBack)
{
    setRegisters(1, 1, 0x9A00);
    lamps.hardware.getDeviceStatus();
    ASSERT_EQ(lamps.shown().toStdString(), "green/green/green 30.02 ℃");

    // Link gone: the kept register mapping still holds the old words, and
    // must not be shown.
    ASSERT_EQ(unlink(board.path("xdma0_control").c_str()), 0);
    lamps.hardware.getDeviceStatus();
    EXPECT_EQ(lamps.shown().toStdString(), "grey/grey/grey -- ℃");

    // Register window gone while the link answers.
    board.make_file("xdma0_control", 4096);
    ASSERT_EQ(unlink(board.path("xdma0_user").c_str()), 0);
    lamps.hardware.getDeviceStatus();
    EXPECT_EQ(lamps.shown().toStdString(), "green/grey/grey -- ℃");

    // A new board between two polls: its own words, not the old mapping's.
    board.make_file("xdma0_user", 1 << 20);
    setRegisters(1, 0, 0x9B00);
    lamps.hardware.getDeviceStatus();
    EXPECT_EQ(lamps.shown().toStdString(), "green/green/grey 31.99 ℃");
    // The register node is replaced between two polls, with no poll in between that finds it
    // missing. The second reading must still show the new file's words (0, 1), so the interface
    // must notice that the node is a different file.
    ASSERT_EQ(unlink(board.path("xdma0_user").c_str()), 0);
    board.make_file("xdma0_user", 1 << 20);
    setRegisters(0, 1, 0x9A00);
    lamps.hardware.getDeviceStatus();
    EXPECT_EQ(lamps.shown().toStdString(), "green/grey/green 30.02 ℃");
}

// The board went away under a stream while its nodes stay behind (a killed
// simulator leaves its files with their last words): nothing it showed is
// shown until the presence check and a register read from a new node.
TEST_F(PlainBoard, LostBoardStaysOffUntilItsRegistersAreReadAnew)
{
    setRegisters(1, 1, 0x9A00);
    lamps.hardware.getDeviceStatus();
    lamps.hardware.setTxLED(true);
    lamps.hardware.setRxLED(true);
    ASSERT_EQ(lamps.shown().toStdString(), "green/green/green 30.02 ℃");

    // `boardLost()` is called by the test itself. Each later poll in the loop still finds the old
    // files answering, and the board must stay shown as lost through all three.
    lamps.hardware.boardLost();
    EXPECT_TRUE(lamps.hardware.isBoardLost());
    for (int poll = 0; poll < 3; ++poll) {
        EXPECT_EQ(lamps.shown().toStdString(), "grey/grey/grey -- ℃") << poll;
        EXPECT_EQ(hwtest::lampOf(lamps.tx), hwtest::Lamp::Grey);
        EXPECT_EQ(hwtest::lampOf(lamps.rx), hwtest::Lamp::Grey);
        EXPECT_TRUE(lamps.hardware.lastStatus().lost);
        // The status page built from the last status must show the link as lost and the
        // temperature as dashes, with no normal-state text anywhere on it.
        const QString page = nodeStatusLines(UdpNodeStatus{}, lamps.hardware.lastStatus()).join(QLatin1Char('\n'));
        EXPECT_FALSE(page.contains(QStringLiteral("正常"))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("PCIe 链路：失联"))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("板卡温度：-- ℃"))) << page.toStdString();
        lamps.hardware.getDeviceStatus();  // the old files still answer
    }

    // The board comes back: a new register node.
    ASSERT_EQ(unlink(board.path("xdma0_user").c_str()), 0);
    board.make_file("xdma0_user", 1 << 20);
    setRegisters(1, 0, 0x9B00);
    lamps.hardware.getDeviceStatus();
    EXPECT_FALSE(lamps.hardware.isBoardLost());
    EXPECT_EQ(lamps.shown().toStdString(), "green/green/grey 31.99 ℃");
    const QString page = nodeStatusLines(UdpNodeStatus{}, lamps.hardware.lastStatus()).join(QLatin1Char('\n'));
    EXPECT_TRUE(page.contains(QStringLiteral("PCIe 链路：正常"))) << page.toStdString();
}

TEST_F(PlainBoard, BadFramesAreWarnedOnceAndShownWithTheCounters)
{
    // The word at 0x800 is the dropped-frame count, which appears on the page as "丢帧 12".
    board.set_word("xdma0_user", 0x800, 12);
    setRegisters(1, 1, 0x9A00);
    lamps.hardware.getDeviceStatus();
    {
        // The first call only starts the count. The second gives a clean second of 7500 frames
        // (8500 − 1000), so nothing goes to standard error.
        ConsoleCapture clean;
        lamps.hardware.showFrames(1000, 0);
        lamps.hardware.showFrames(8500, 0);
        EXPECT_EQ(clean.err(), "");
    }
    ConsoleCapture console;
    // A second's frames are the rise in received plus the rise in bad: 12250 − 8500 = 3750, plus
    // 3750 bad, gives 7500 frames with 3750 bad, which is 50 %. The next call gives the same
    // numbers, but the warning is expected exactly once.
    lamps.hardware.showFrames(12250, 3750);
    lamps.hardware.showFrames(16000, 7500);
    const std::string warning = "[WARNING] 板卡坏帧过多：最近一秒 7500 帧中 3750 帧校验失败（超过 1%）\n";
    EXPECT_EQ(console.err(), warning);

    // Passing `lastFrames()` adds the frame lines: the cumulative counters, the dropped count and,
    // while the spell lasts, the warning line.
    const QStringList page = nodeStatusLines(UdpNodeStatus{}, lamps.hardware.lastStatus(), lamps.hardware.lastFrames());
    EXPECT_TRUE(page.contains(QStringLiteral("接收帧：已收 16000，坏帧 7500，丢帧 12"))) << page.join('\n').toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("警告：坏帧过多，最近一秒 7500 帧中 3750 帧校验失败（超过 1%）")))
        << page.join('\n').toStdString();

    // This is a second of 7500 new frames with no new bad ones, which ends the spell, so the
    // warning line leaves the page.
    lamps.hardware.showFrames(23500, 7500);
    const QStringList clean = nodeStatusLines(UdpNodeStatus{}, lamps.hardware.lastStatus(), lamps.hardware.lastFrames());
    EXPECT_FALSE(clean.join('\n').contains(QStringLiteral("警告"))) << clean.join('\n').toStdString();
    // Without a board receiver the page has no frame line at all.
    EXPECT_FALSE(nodeStatusLines(UdpNodeStatus{}, lamps.hardware.lastStatus()).join('\n').contains(QStringLiteral("接收帧")));
}

TEST_F(PlainBoard, LampRestyledByAnotherHandIsPaintedAgain)
{
    // Another painter resets two lamps and the temperature label. The following poll must paint
    // them again, even though the board's state has not changed since the previous poll.
    setRegisters(1, 1, 0x9A00);
    lamps.hardware.getDeviceStatus();
    // The window's start-up paints lamps its own way; the next poll must
    // still show the board's state.
    StatusManager::setDeviceStatus(&lamps.pcie, StatusManager::STATUS_GREY, 16);
    StatusManager::setDeviceStatus(&lamps.auroraA, StatusManager::STATUS_GREY, 16);
    lamps.temperature.setText(QStringLiteral("-- ℃"));
    lamps.hardware.getDeviceStatus();
    EXPECT_EQ(lamps.shown().toStdString(), "green/green/green 30.02 ℃");
}

TEST_F(PlainBoard, TransmitAndReceiveLampsFollowTheirState)
{
    lamps.hardware.setTxLED(true);
    lamps.hardware.setRxLED(false);
    EXPECT_EQ(hwtest::lampOf(lamps.tx), hwtest::Lamp::Green);
    EXPECT_EQ(hwtest::lampOf(lamps.rx), hwtest::Lamp::Grey);
    lamps.hardware.setTxLED(false);
    lamps.hardware.setRxLED(true);
    EXPECT_EQ(hwtest::lampOf(lamps.tx), hwtest::Lamp::Grey);
    EXPECT_EQ(hwtest::lampOf(lamps.rx), hwtest::Lamp::Green);
}

// Both empty names must be refused before any node is touched. The host-to-card node stays empty,
// and the word at 0x100 keeps its 0x77.
TEST_F(PlainBoard, EmptyFileNamesAreRefusedWithoutTouchingTheBoard)
{
    board.set_word("xdma0_user", 0x100, 0x77);
    board.write_bytes("xdma0_c2h_0", dmatest::pattern(4096));
    ConsoleCapture console;
    EXPECT_FALSE(lamps.hardware.sendFileToDevice(QString()));
    EXPECT_FALSE(lamps.hardware.receiveFileFromDevice(QString()));
    EXPECT_EQ(console.out(), "");
    EXPECT_EQ(console.err(), "错误: 发送操作的文件名为空\n错误: 接收操作的文件名为空\n");
    EXPECT_EQ(board.read_bytes("xdma0_h2c_0").size(), 0u);
    EXPECT_EQ(board.word("xdma0_user", 0x100), 0x77u);  // no receive strobe
}

TEST_F(PlainBoard, ReceiveAlwaysAsksFor1024Bytes)
{
    // The card offers 4096 bytes, but the output file gets only the first 1024, and the console's
    // bandwidth line names 1024.
    const auto card = dmatest::pattern(4096);
    board.write_bytes("xdma0_c2h_0", card);
    const QString out = QString::fromStdString(board.path("got.bin"));
    ConsoleCapture console;
    EXPECT_TRUE(lamps.hardware.receiveFileFromDevice(out));
    EXPECT_EQ(BoardFiles::read_path(out.toStdString()), std::vector<uint8_t>(card.begin(), card.begin() + 1024));
    EXPECT_NE(console.out().find("/dev/xdma0_c2h_0 ** Average BW = 1024, "), std::string::npos);
    EXPECT_NE(console.out().find("文件接收测试成功\n"), std::string::npos);

    // Fewer bytes on the board than asked: a failure, with what came kept.
    board.write_bytes("xdma0_c2h_0", std::vector<uint8_t>(card.begin(), card.begin() + 1000));
    ConsoleCapture short_console;
    EXPECT_FALSE(lamps.hardware.receiveFileFromDevice(out));
    EXPECT_NE(short_console.err().find("#0: underflow 1000/1024.\n文件接收测试失败\n"), std::string::npos)
        << short_console.err();
    EXPECT_EQ(BoardFiles::read_path(out.toStdString()).size(), 1000u);
}

TEST_F(PlainBoard, SendWritesTheWholeFileOrShowsTheFileErrorBox)
{
    // A 3000-byte pattern, a length that is not a multiple of the 1024 used by receive, must reach
    // the node whole.
    const auto data = dmatest::pattern(3000, 4);
    board.write_bytes("send.bin", data);
    {
        ConsoleCapture console;
        EXPECT_TRUE(lamps.hardware.sendFileToDevice(QString::fromStdString(board.path("send.bin"))));
        EXPECT_NE(console.out().find("文件发送测试成功\n"), std::string::npos);
    }
    EXPECT_EQ(board.read_bytes("xdma0_h2c_0"), data);

    // `ModalDismisser` closes each modal box and records its title and text. A missing source file
    // must give exactly one file-error box with both messages, and nothing on standard output.
    ModalDismisser dismisser;
    const QString missing = QString::fromStdString(board.path("missing.bin"));
    ConsoleCapture console;
    EXPECT_FALSE(lamps.hardware.sendFileToDevice(missing));
    ASSERT_EQ(dismisser.titles, QStringList{QStringLiteral("文件错误")});
    EXPECT_EQ(dismisser.texts.first(),
              QStringLiteral("文件发送操作失败: %1\n错误: 无法打开文件进行发送: %1").arg(missing));
    EXPECT_EQ(console.out(), "");
}

// Starting the register at 0x77 shows that the pulse writes both values, 1 and then 0, rather than
// leaving the old word. The seven output lines are checked by position, and `rfind(prefix, 0) ==
// 0` tests that a line starts with the prefix.
TEST_F(PlainBoard, ResetPulsesTheResetRegisterAndReportsDone)
{
    board.set_word("xdma0_user", 0x100, 0x77);
    ConsoleCapture console;
    lamps.hardware.resetDevice();
    const auto out = dmatest::lines(console.out());
    ASSERT_EQ(out.size(), 7u) << console.out();
    for (int i : {0, 3})
        EXPECT_EQ(out[i], "character device /dev/xdma0_user opened.");
    EXPECT_EQ(out[2].rfind("Write 32-bits value 0x00000001 to 0x100 ", 0), 0u);
    EXPECT_EQ(out[5].rfind("Write 32-bits value 0x00000000 to 0x100 ", 0), 0u);
    EXPECT_EQ(out[6], "hand_reset_ok");
    EXPECT_EQ(board.word("xdma0_user", 0x100), 0u);
}

// No `SetUp`, so the node directory stays empty and every node the interface opens is missing.
class NoBoard : public ::testing::Test {
protected:
    void TearDown() override { cleanup_mmap(); }
    BoardFiles board;  // an empty node directory
    LampBoard lamps;
};

TEST_F(NoBoard, StatusPollShowsEverythingGreyAndNoTemperature)
{
    lamps.hardware.getDeviceStatus();
    EXPECT_EQ(lamps.shown().toStdString(), "grey/grey/grey -- ℃");
}

// Both the write check and the read check must fail, each with its own hardware-error box, and the
// call must return. The first box carries the code -ENOENT from the missing host-to-card node. The
// standard-output prefix also fixes the transfer size at 0x8000 with a count of 1.
TEST_F(NoBoard, SpeedCheckReportsFailureThroughItsDialogAndReturns)
{
    ModalDismisser dismisser;
    ConsoleCapture console;
    lamps.hardware.testPCIePerformance();
    EXPECT_EQ(console.out().rfind("正在测试PCIe读写速率\n[INFO] Testing PCIe写 at /dev/xdma0_h2c_0\n"
                                  "device = /dev/xdma0_h2c_0, size = 0x00008000, count = 1\n",
                                  0),
              0u)
        << console.out();
    EXPECT_NE(console.err().find("PCIe写测试失败\n"), std::string::npos);
    EXPECT_NE(console.err().find("PCIe读测试失败\n"), std::string::npos);
    EXPECT_EQ(dismisser.titles, (QStringList{QStringLiteral("硬件错误"), QStringLiteral("硬件错误")}));
    EXPECT_EQ(dismisser.texts.value(0),
              QStringLiteral("硬件PCIe写 测试操作失败\n错误: Performance test failed with code %1").arg(-ENOENT));
}

// An empty string and a null pointer are each refused with two error lines and no dialog box.
TEST_F(NoBoard, SpeedCheckRefusesAnEmptyNodeName)
{
    ModalDismisser dismisser;
    ConsoleCapture console;
    lamps.hardware.performHardwareCheck("", "PCIe写");
    lamps.hardware.performHardwareCheck(nullptr, "PCIe读");
    EXPECT_EQ(console.err(),
              "[ERROR] Device path is null or empty\n[ERROR] Invalid device path for PCIe写\n"
              "[ERROR] Device path is null or empty\n[ERROR] Invalid device path for PCIe读\n");
    EXPECT_TRUE(dismisser.titles.isEmpty());
}

TEST_F(NoBoard, PresenceTestSaysFailed)
{
    ConsoleCapture console;
    lamps.hardware.testPCIe();
    EXPECT_EQ(console.out(), "正在检测PCIe连接\nPCIe检测失败\n");
}

// `SimProcess` runs the simulator on `board.dir()`, and `ready()` must be true before the first
// poll. Without `--temperature`, the lamps read 45.00 ℃.
class WithSimulator : public ::testing::Test {
protected:
    void TearDown() override { cleanup_mmap(); }
    BoardFiles board;  // the simulator's node directory
    LampBoard lamps;
};

TEST_F(WithSimulator, LampsFollowTheSimulatorAcrossItsEndAndRestart)
{
    auto sim = std::make_unique<kt::SimProcess>(board.dir(), std::vector<std::string>{"--rate", "100"});
    ASSERT_TRUE(sim->ready());
    lamps.hardware.getDeviceStatus();
    EXPECT_EQ(lamps.shown().toStdString(), "green/green/green 45.00 ℃");

    // The lamps are checked only after the second poll following the stop, so the test allows the
    // first poll to still see the old state.
    sim->stop();
    lamps.hardware.getDeviceStatus();
    lamps.hardware.getDeviceStatus();
    EXPECT_EQ(lamps.shown().toStdString(), "grey/grey/grey -- ℃");

    sim = std::make_unique<kt::SimProcess>(board.dir(),
                                           std::vector<std::string>{"--rate", "100", "--temperature", "30.02"});
    ASSERT_TRUE(sim->ready());
    lamps.hardware.getDeviceStatus();
    EXPECT_EQ(lamps.shown().toStdString(), "green/green/green 30.02 ℃");
}

TEST_F(WithSimulator, KilledSimulatorIsShownLostUntilItRestarts)
{
    auto sim = std::make_unique<kt::SimProcess>(board.dir(), std::vector<std::string>{"--rate", "100"});
    ASSERT_TRUE(sim->ready());
    lamps.hardware.getDeviceStatus();
    EXPECT_EQ(lamps.shown().toStdString(), "green/green/green 45.00 ℃");

    // The nodes outlive the killed process with their last words. Only the test's own
    // `boardLost()` call keeps those words from being shown.
    sim->kill_now();  // its nodes stay, holding the last words
    lamps.hardware.boardLost();
    lamps.hardware.getDeviceStatus();
    lamps.hardware.getDeviceStatus();
    EXPECT_EQ(lamps.shown().toStdString(), "grey/grey/grey -- ℃");

    sim = std::make_unique<kt::SimProcess>(board.dir(),
                                           std::vector<std::string>{"--rate", "100", "--temperature", "30.02"});
    ASSERT_TRUE(sim->ready());
    lamps.hardware.getDeviceStatus();
    EXPECT_EQ(lamps.shown().toStdString(), "green/green/green 30.02 ℃");
}

TEST_F(WithSimulator, PresenceTestSendAndReceive)
{
    kt::SimProcess sim(board.dir(), {"--rate", "100"});
    ASSERT_TRUE(sim.ready());
    {
        ConsoleCapture console;
        lamps.hardware.testPCIe();
        EXPECT_EQ(console.out(), "正在检测PCIe连接\nPCIe检测成功\n");
    }
    const std::string out = board.path("got.bin");
    // The simulator offers enough for a 1024-byte receive, and `send.bin` is 4096 bytes. Both
    // calls share one console capture, so the test looks for each success line anywhere in it.
    board.write_bytes("send.bin", dmatest::pattern(4096));
    ConsoleCapture console;
    EXPECT_TRUE(lamps.hardware.receiveFileFromDevice(QString::fromStdString(out)));
    EXPECT_EQ(BoardFiles::read_path(out).size(), 1024u);
    EXPECT_TRUE(lamps.hardware.sendFileToDevice(QString::fromStdString(board.path("send.bin"))));
    EXPECT_NE(console.out().find("文件接收测试成功\n"), std::string::npos);
    EXPECT_NE(console.out().find("文件发送测试成功\n"), std::string::npos);
}

}  // namespace
