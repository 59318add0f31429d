// The window's board commands: their console lines, dialogs and results,
// with and without a board of plain files.
#include "board_commands.h"
#include "board_files.h"
#include "lamp_board.h"
#include "modal_dismisser.h"
#include "reg_rw.h"

#include <QWidget>

#include <climits>
#include <sys/stat.h>

using dmatest::BoardFiles;
using dmatest::ConsoleCapture;
using hwtest::LampBoard;

namespace {

class Commands : public ::testing::Test {
protected:
    void TearDown() override { cleanup_mmap(); }
    BoardFiles board;
    LampBoard lamps;
};

TEST_F(Commands, PresenceCheckPrintsItsLinesAndResult)
{
    {
        ConsoleCapture console;
        EXPECT_FALSE(BoardCommands::checkPCIePresence());
        EXPECT_EQ(console.out(), "正在检测PCIe连接\non_PCIe_test_triggered\nPCIe检测失败\n");
    }
    board.add_register_nodes();
    ConsoleCapture console;
    EXPECT_TRUE(BoardCommands::checkPCIePresence());
    EXPECT_EQ(console.out(), "正在检测PCIe连接\non_PCIe_test_triggered\nPCIe检测成功\n");
}

TEST_F(Commands, SpeedCheckWithoutBoardShowsOneBoxPerDirection)
{
    ModalDismisser dismisser;
    ConsoleCapture console;
    BoardCommands::checkPCIeSpeed(lamps.hardware);
    EXPECT_EQ(console.out().rfind("on_PCIe_performance_triggered\n正在测试PCIe读写速率\n[INFO] Testing PCIe写", 0), 0u);
    EXPECT_EQ(dismisser.titles.size(), 2);
}

TEST_F(Commands, FileSendStoresTheChoiceAndSendsIt)
{
    board.make_file("xdma0_h2c_0", 0);
    board.write_bytes("tx.bin", dmatest::pattern(512));
    const QString chosen = QString::fromStdString(board.path("tx.bin"));
    QString sendFilePath;
    ConsoleCapture console;
    EXPECT_TRUE(BoardCommands::sendFile(lamps.hardware, nullptr, sendFilePath, [&](QWidget*) { return chosen; }));
    EXPECT_EQ(sendFilePath, chosen);
    EXPECT_EQ(console.out().rfind("on_File_send_triggered\n", 0), 0u);
    EXPECT_EQ(board.read_bytes("xdma0_h2c_0").size(), 512u);
}

TEST_F(Commands, CancelledFileDialogShowsOneWarningAndSendsNothing)
{
    board.make_file("xdma0_h2c_0", 0);
    QWidget window;
    ModalDismisser dismisser;
    QString sendFilePath = QStringLiteral("stale");
    ConsoleCapture console;
    EXPECT_FALSE(BoardCommands::sendFile(lamps.hardware, &window, sendFilePath));
    EXPECT_TRUE(sendFilePath.isEmpty());
    EXPECT_EQ(dismisser.titles, (QStringList{QStringLiteral("请选择要发送的选择文件"), QStringLiteral("警告")}));
    EXPECT_EQ(dismisser.texts.value(1), QStringLiteral("请选择一个文件"));
    EXPECT_EQ(console.out(), "on_File_send_triggered\n");
    EXPECT_EQ(board.read_bytes("xdma0_h2c_0").size(), 0u);
}

TEST_F(Commands, FileReceiveWritesTheFixedFileBesideTheWorkingDirectory)
{
    struct WorkingDirectory {
        char previous[PATH_MAX] = {};
        WorkingDirectory() { EXPECT_NE(getcwd(previous, sizeof previous), nullptr); }
        ~WorkingDirectory() { EXPECT_EQ(chdir(previous), 0); }
    } restore;
    board.add_register_nodes();
    board.write_bytes("xdma0_c2h_0", dmatest::pattern(2048));
    ASSERT_EQ(mkdir(board.path("work").c_str(), 0755), 0);
    ASSERT_EQ(chdir(board.path("work").c_str()), 0);
    {
        ConsoleCapture console;
        EXPECT_FALSE(BoardCommands::receiveFile());  // no ../data yet
        EXPECT_EQ(console.out(), "on_File_receive_triggered\n正在接收文件\n文件接收失败\n");
    }
    ASSERT_EQ(mkdir(board.path("data").c_str(), 0755), 0);
    ConsoleCapture console;
    EXPECT_TRUE(BoardCommands::receiveFile());
    EXPECT_EQ(console.out().rfind("on_File_receive_triggered\n正在接收文件\n", 0), 0u);
    EXPECT_NE(console.out().find("\n文件接收成功\n"), std::string::npos);
    EXPECT_EQ(BoardFiles::read_path(board.path("data/datafile1_4K.bin")).size(), 1024u);
}

TEST_F(Commands, CalibrationEntriesPrintAndHandOverToTheirWindow)
{
    QWidget window;
    window.show();
    {
        ConsoleCapture console;
        BoardCommands::startTransmitCalibration(&window, nullptr);
        BoardCommands::startReceiveCalibration(&window, nullptr);
        EXPECT_EQ(console.out(),
                  "on_Cali_emission_triggered\n正在启动发射校准\non_Cali_receive_triggered\n正在启动接收校准\n");
    }
    EXPECT_TRUE(window.isEnabled());

    QWidget calibration;
    calibration.setEnabled(false);
    ConsoleCapture console;
    BoardCommands::startReceiveCalibration(&window, &calibration);
    EXPECT_FALSE(window.isEnabled());
    EXPECT_TRUE(calibration.isEnabled());
    EXPECT_TRUE(calibration.isVisible());
    calibration.close();
    EXPECT_TRUE(window.isEnabled());

    // Opened again: one hand-back, and it still works.
    BoardCommands::startTransmitCalibration(&window, &calibration);
    EXPECT_FALSE(window.isEnabled());
    calibration.close();
    EXPECT_TRUE(window.isEnabled());
}

}  // namespace
