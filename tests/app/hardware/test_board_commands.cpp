// The window's board commands: their console lines, dialogs and results,
// with and without a board of plain files.
#include "array_frame.h"
#include "board_commands.h"
#include "board_files.h"
#include "calibration_file.h"
#include "receive_calibration_run.h"
#include "lamp_board.h"
#include "modal_dismisser.h"
#include "reg_rw.h"

#include <QMessageBox>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <optional>

#include <climits>
#include <sys/stat.h>

using dmatest::BoardFiles;
using dmatest::ConsoleCapture;
using hwtest::LampBoard;

namespace {

// Each test gets its own board directory and lamp labels. TearDown calls cleanup_mmap even after a
// failure.
class Commands : public ::testing::Test {
protected:
    void TearDown() override { cleanup_mmap(); }
    BoardFiles board;
    LampBoard lamps;
};

// The same first two lines print with and without a board. Only the last line and the result
// depend on whether the register nodes exist.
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

// With no board, ModalDismisser closes the boxes the speed check shows and records their titles.
// There are two of them.
TEST_F(Commands, SpeedCheckWithoutBoardShowsOneBoxPerDirection)
{
    ModalDismisser dismisser;
    ConsoleCapture console;
    BoardCommands::checkPCIeSpeed(lamps.hardware);
    EXPECT_EQ(console.out().rfind("on_PCIe_performance_triggered\n正在测试PCIe读写速率\n[INFO] Testing PCIe写", 0), 0u);
    EXPECT_EQ(dismisser.titles.size(), 2);
}

// The chooser lambda takes the place of the file dialog. The chosen path is stored in sendFilePath
// and its 512 bytes reach the h2c node.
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

// With no chooser passed, a real dialog opens. The dismisser closes it as a cancel, which clears
// the stale path and brings up a second box, the warning.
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
    // Restores the working directory in its destructor, so later tests are not run from board/work
    // even if this one fails.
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
        // receiveFile writes into ../data relative to the working directory. Here that is
        // board/data, which does not exist yet.
        EXPECT_FALSE(BoardCommands::receiveFile());  // no ../data yet
        EXPECT_EQ(console.out(), "on_File_receive_triggered\n正在接收文件\n文件接收失败\n");
    }
    ASSERT_EQ(mkdir(board.path("data").c_str(), 0755), 0);
    ConsoleCapture console;
    EXPECT_TRUE(BoardCommands::receiveFile());
    EXPECT_EQ(console.out().rfind("on_File_receive_triggered\n正在接收文件\n", 0), 0u);
    EXPECT_NE(console.out().find("\n文件接收成功\n"), std::string::npos);
    // The node holds 2048 bytes, but the fixed file gets 1024.
    EXPECT_EQ(BoardFiles::read_path(board.path("data/datafile1_4K.bin")).size(), 1024u);
}

// With no calibration window passed, both entries only print their lines and the main window stays
// enabled.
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
    // With a window passed, the main window is disabled and the calibration window is enabled and
    // shown. Closing it enables the main window again.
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

// Channel errors injected into a frame's direct path come back from the
// measurement, channel by channel, at a direct-path SNR well above what
// 1 degree and 0.2 dB need (about 1 / sqrt(2 N rho) radians of phase error).
TEST(ReceiveCalibrationRun, RecoversTheInjectedChannelErrors)
{
    struct Case {
        const char* name;
        array_frame::ChannelErrors errors;
    };
    const Case cases[] = {
        {"none", {}},
        {"phases only", {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 25, -10, 40, 5, -30, 15, 20}}},
        {"gains and phases", {{0, 1.5, -2.0, 0.5, 3.0, -1.0, 0.8, -0.3}, {0, 170, -175, 90, -90, 45, -45, 135}}},
    };
    // Each case builds a frame with the given gain and phase errors. The measurement must return
    // them within 0.2 dB and 1 degree.
    array_frame::Builder build(3);
    const auto now = std::chrono::system_clock::now();
    for (const Case& c : cases) {
        const RadarFramePtr frame = build.make({}, c.errors, 40.0);
        const ReceiveCalibrationRun run = measureReceiveCalibration(frame.get(), 2.6e9, now);
        ASSERT_TRUE(run.ok) << c.name << ": " << run.problem;
        EXPECT_EQ(run.calibration.centreFrequencyHz, 2.6e9);
        EXPECT_EQ(run.calibration.made, now);
        EXPECT_GT(run.details.snrDb, 30.0) << c.name;
        for (int ch = 0; ch < NUM_CHANNELS; ++ch) {
            EXPECT_NEAR(run.calibration.gainDb[ch], c.errors.gainDb[ch], 0.2) << c.name << " channel " << ch;
            // std::remainder wraps the difference into [-180, 180], so a measured 359.5 degrees
            // off the injected value counts as -0.5.
            const double phaseError = std::remainder(run.calibration.phaseDeg[ch] - c.errors.phaseDeg[ch], 360.0);
            EXPECT_NEAR(phaseError, 0.0, 1.0) << c.name << " channel " << ch;
        }
        // One header line and then one line per channel, so lines[4] is channel 3. `%+.1f` always
        // prints the phase's sign.
        const std::vector<std::string> lines = describeReceiveCalibration(run, frame->directPath.size());
        ASSERT_EQ(lines.size(), 1u + NUM_CHANNELS);
        EXPECT_NE(lines[0].find("2600.000 MHz"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("256 个脉冲"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("信噪比"), std::string::npos) << lines[0];
        char expected[64];
        std::snprintf(expected, sizeof expected, "相位 %+.1f°", run.calibration.phaseDeg[3]);
        EXPECT_NE(lines[4].find("通道 3"), std::string::npos) << lines[4];
        EXPECT_NE(lines[4].find(expected), std::string::npos) << lines[4];
    }
}

// Three refusals. Each leaves the calibration at identity phases, and validateCalibration reports
// no problems with it.
TEST(ReceiveCalibrationRun, RefusesFramesWithoutEveryChannelsDirectPath)
{
    array_frame::Builder build;
    // Copying only the direct path into a default frame gives a frame without all eight channels.
    RadarFrame single;  // a single-channel frame
    single.directPath = build.make({})->directPath;
    RadarFrame noDirectPath = *build.make({});
    noDirectPath.directPath.clear();
    struct Case {
        const char* name;
        const RadarFrame* frame;
        const char* says;
    };
    const Case cases[] = {
        {"no frame", nullptr, "八个接收通道"},
        {"single channel", &single, "八个接收通道"},
        {"no direct path", &noDirectPath, "没有直达波"},
    };
    for (const Case& c : cases) {
        const ReceiveCalibrationRun run = measureReceiveCalibration(c.frame, 2.6e9, std::chrono::system_clock::now());
        EXPECT_FALSE(run.ok) << c.name;
        EXPECT_NE(run.problem.find(c.says), std::string::npos) << c.name << ": " << run.problem;
        EXPECT_TRUE(validateCalibration(run.calibration).empty());
        EXPECT_EQ(run.calibration.phaseDeg, ChannelCalibration::identity().phaseDeg) << c.name;
    }
}

// The window's entry: measured, saved where asked, handed on; or, without
// an eight-channel frame, a line, a box, and nothing saved or applied.
TEST(ReceiveCalibrationCommand, SavesAndAppliesWhatItMeasured)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    array_frame::ChannelErrors errors = {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 25, -10, 40, 5, -30, 15, 20}};
    BoardCommands::ReceiveCalibrationRequest request;
    // The saved path lies in a subdirectory "sub" that does not exist yet. The load below shows
    // calibrateReceive created it.
    request.frame = array_frame::Builder().make({}, errors);
    request.carrierHz = 2.6e9;
    request.now = std::chrono::system_clock::now();
    request.path = dir.filePath(QStringLiteral("sub/receive_calibration.json")).toStdString();
    std::optional<ChannelCalibration> applied;
    request.apply = [&](const ChannelCalibration& c) {
        applied = c;
        return true;
    };
    QWidget window;
    ConsoleCapture console;
    EXPECT_TRUE(BoardCommands::calibrateReceive(&window, request));
    // Capture is finished before the captured text is read. On success, no message box is left as
    // a child of the window.
    console.finish();
    ASSERT_TRUE(applied.has_value());
    EXPECT_NEAR(applied->phaseDeg[3], 40.0, 1.0);
    const calibration_file::Loaded saved = calibration_file::load(request.path, 2.6e9);
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_NEAR(saved.calibration.phaseDeg[5], -30.0, 1.0);
    EXPECT_NE(console.out().find("接收校准完成"), std::string::npos) << console.out();
    EXPECT_NE(console.out().find("通道 7：增益"), std::string::npos) << console.out();
    EXPECT_NE(console.out().find("接收校准已保存：" + request.path), std::string::npos) << console.out();
    EXPECT_EQ(window.findChild<QMessageBox*>(), nullptr);
}

// Without a frame, nothing is applied and no file is written. The reason goes to stderr and to a
// box with the object name receiveCalibrationBox.
TEST(ReceiveCalibrationCommand, WithoutAnArrayFrameSaysWhyAndChangesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    BoardCommands::ReceiveCalibrationRequest request;
    request.carrierHz = 2.6e9;
    request.path = dir.filePath(QStringLiteral("receive_calibration.json")).toStdString();
    bool applied = false;
    request.apply = [&](const ChannelCalibration&) { return applied = true; };
    QWidget window;
    ConsoleCapture console;
    EXPECT_FALSE(BoardCommands::calibrateReceive(&window, request));
    console.finish();
    EXPECT_FALSE(applied);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(request.path)));
    EXPECT_NE(console.err().find("还没有收到八个接收通道的数据帧"), std::string::npos) << console.err();
    auto* box = window.findChild<QMessageBox*>(QStringLiteral("receiveCalibrationBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("接收校准"));
    EXPECT_TRUE(box->text().contains(QStringLiteral("八个接收通道")));
    // The box is found as a child of the window and is not application-modal.
    EXPECT_NE(box->windowModality(), Qt::ApplicationModal);
}

}  // namespace
