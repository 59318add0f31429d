/*
 * Checks the main window through its widgets, its printed lines and the objects it exposes:
 * start-up order, lamps, the transmit and receive buttons, the range calculator, per-device
 * frequency, automation triggers, role switching and shutdown. Each fixture test builds one window
 * in a scratch working directory and keeps its start-up output for the ordering test. TearDown
 * closes the window through its normal close path before restoring the directory. Reception tests
 * click send and receive, then wait until the window's latest frame shows the transmitted samples
 * coming back through the loopback. The last test builds its own window to check that printed
 * output reaches the log tab and log file, and that standard output and error are restored
 * afterwards.
 */
#include "wait_until.h"
#include "automation.h"
#include "mainwindow.h"
#include "message_log.h"
#include "modal_dismisser.h"
#include "node_status_page.h"
#include "plot_manager.h"
#include "signal_processor.h"
#include "runtime.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTextBrowser>
#include <QFile>
#include <QTimer>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <cstdio>
#include <iostream>
#include <sys/stat.h>

namespace {


// One window per test, built in a scratch working directory (the send button
// writes "tx_buff.dat" there) and closed through its normal close path.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(scratch.path());
        testing::internal::CaptureStdout();
        window = std::make_unique<MainWindow>(nullptr, WindowOptions{false, {}});
        // Kept for StartsUpInTheSpecifiedOrder, which searches it for the launch lines.
        startupOutput = testing::internal::GetCapturedStdout();
    }

    void TearDown() override
    {
        // close() is skipped only when the window is hidden and its runtime controller is already
        // gone, as after a test that closed the window itself.
        if (window && window->isVisible())
            window->close();
        else if (window && window->runtimeController())
            window->close();
        window.reset();
        QDir::setCurrent(previousDir);
    }

    Ui_MainWindow& ui() { return *window->widgets(); }

    QTemporaryDir scratch;
    QString previousDir;
    std::unique_ptr<MainWindow> window;
    std::string startupOutput;
};

TEST_F(MainWindowTest, StartsUpInTheSpecifiedOrder)
{
    const char* expectedInOrder[] = {
        "-- Start launch UI",
        "[INFO] Starting UI initialization...",
        "[INFO] Buffers initialized successfully with 4096 samples per pulse, 256 pulses",
        "<<<Welcom to Varnex ",
        "UHD not found. USRP support disabled.",
        "[INFO] UI initialization completed successfully",
        "-- Start launch Thread",
        "deviceDetected 连接是否成功:1",
        "getRxData 连接是否成功:1",
        "添加自回环模式设备: 0_自回环模式",
        "-- Start launch Timer",
    };
    std::size_t at = 0;
    for (const char* line : expectedInOrder) {
        // Each line is searched from where the previous one was found, so the lines must appear in
        // this order; other lines may come between them.
        const std::size_t found = startupOutput.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line;
        at = found;
    }
}

TEST_F(MainWindowTest, ListsTheLoopbackDeviceOnceTheEventLoopRuns)
{
    ASSERT_TRUE(waitUntil([&] { return ui().deviceSel->count() > 0; }));
    // A short extra wait catches a second listing of the same device, which would make the count
    // 2.
    QTest::qWait(50);
    ASSERT_EQ(ui().deviceSel->count(), 1);
    EXPECT_EQ(ui().deviceSel->itemText(0), QStringLiteral("0") + QStringLiteral("_自回环模式"));
}

TEST_F(MainWindowTest, LampsStartGreyAndTemperatureUnknown)
{
    for (QLabel* lamp : {ui().auroraA_led, ui().auroraB_led, ui().Tx_status, ui().Rx_status, ui().PCIe_status,
                         ui().data_proc_done, ui().div_ok}) {
        // Every lamp starts grey, at 16 × 16 pixels.
        EXPECT_EQ(lamp->styleSheet(), QStringLiteral("QLabel { background-color: gray; border-radius: 8px; }"))
            << lamp->objectName().toStdString();
        EXPECT_EQ(lamp->size(), QSize(16, 16));
    }
    EXPECT_EQ(ui().PCIe_temp->text(), QStringLiteral("-- ℃"));
    EXPECT_EQ(ui().diskProgressBar->maximum(), 100);
    // The disk bar runs from 0 to 100 and its text ends in GB.
    EXPECT_TRUE(ui().diskProgressBar->format().endsWith(QStringLiteral(" GB ")));
}

TEST_F(MainWindowTest, SendButtonStartsStopsAndRegenerates)
{
    testing::internal::CaptureStdout();
    ui().sendButton->click();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ui().sendButton->text(), QStringLiteral("停止发送"));
    // The first click generates 1048576 samples, printing the empty-buffer line, and writes them
    // to tx_buff.dat at 8 bytes each.
    ASSERT_EQ(window->signalProcessor()->transmitBuffer().size(), 1048576u);
    EXPECT_NE(out.find("tx_buff is empty!"), std::string::npos);
    EXPECT_NE(out.find("开始数据发送..."), std::string::npos);
    // tx_ref: one 256-sample chirp, then silence.
    ASSERT_EQ(window->signalProcessor()->transmitReference().size(), 4096u);
    // Samples 0 and 255 lie on the chirp at unit magnitude; sample 256 is the first of the
    // silence.
    EXPECT_NEAR(std::abs(window->signalProcessor()->transmitReference()[0]), 1.0f, 1e-6f);
    EXPECT_NEAR(std::abs(window->signalProcessor()->transmitReference()[255]), 1.0f, 1e-6f);
    EXPECT_EQ(window->signalProcessor()->transmitReference()[256], std::complex<float>(0, 0));
    EXPECT_EQ(QFileInfo(QStringLiteral("tx_buff.dat")).size(), 1048576 * 8);

    testing::internal::CaptureStdout();
    ui().sendButton->click();
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ui().sendButton->text(), QStringLiteral("发送"));
    EXPECT_NE(out.find("停止数据发送..."), std::string::npos);
    // Stopping keeps the buffer's length but zeroes every sample.
    ASSERT_EQ(window->signalProcessor()->transmitBuffer().size(), 1048576u);
    EXPECT_TRUE(std::all_of(window->signalProcessor()->transmitBuffer().begin(), window->signalProcessor()->transmitBuffer().end(),
                            [](std::complex<float> s) { return s == std::complex<float>(0, 0); }));

    testing::internal::CaptureStdout();
    ui().sendButton->click();
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ui().sendButton->text(), QStringLiteral("停止发送"));
    // The third click prints the empty-buffer line again and the buffer is back at unit magnitude,
    // so a stopped buffer is regenerated rather than resent as zeros.
    EXPECT_NE(out.find("tx_buff is empty!"), std::string::npos) << "third click did not regenerate";
    EXPECT_NEAR(std::abs(window->signalProcessor()->transmitBuffer()[0]), 1.0f, 1e-6f);
}

TEST_F(MainWindowTest, ReceivedLoopbackDataReachesTheWindow)
{
    ui().sendButton->click();
    ui().receiveButton->click();
    EXPECT_EQ(ui().receiveButton->text(), QStringLiteral("停止接收"));
    // The first 4096 transmitted samples, one pulse, which the loopback returns.
    const std::vector<std::complex<float>> expected(window->signalProcessor()->transmitBuffer().begin(), window->signalProcessor()->transmitBuffer().begin() + 4096);
    // Sample 10 must come within 0.1 of what was sent, with a longer limit for the first block to
    // arrive.
    ASSERT_TRUE(waitUntil([&] { return std::abs(window->latestFrame().excerpt[10] - expected[10]) < 0.1f; }, 8000));
    ASSERT_EQ(window->latestFrame().excerpt.size(), 4096u);
    // One map view holds 128 × 256 = 32768 cells.
    EXPECT_EQ(window->latestFrame().views.rdMapDb.size(), 128u * 256u);
    EXPECT_EQ(window->latestFrame().source, "0_自回环模式");
    ui().receiveButton->click();
    EXPECT_EQ(ui().receiveButton->text(), QStringLiteral("接收"));
    // Stops transmission, leaving the state the test found.
    ui().sendButton->click();
}

TEST_F(MainWindowTest, RangeCalculatorShowsTheDefaultRange)
{
    ui().pushButton_Rcal->click();
    // Computed from the fields' default values.
    EXPECT_EQ(ui().label_Rresult->text(), QStringLiteral("最大探测距离: 1.25 km"));
}

TEST_F(MainWindowTest, RangeCalculatorWarnsForEachFaultyFieldInOrder)
{
    ModalDismisser dismisser;
    ui().lineEdit_Pt->setText(QString());
    ui().lineEdit_G->setText(QStringLiteral("abc"));
    ui().lineEdit_f->setText(QStringLiteral("0.05"));
    ui().pushButton_Rcal->click();
    // One box per faulty field, in field order: empty power, non-numeric gain, frequency below
    // 0.1. No result is computed, which leaves 0 km.
    ASSERT_EQ(dismisser.texts.size(), 3);
    EXPECT_EQ(dismisser.titles[0], QStringLiteral("输入错误"));
    EXPECT_EQ(dismisser.texts[0], QStringLiteral("发射功率(Pt) 不能为空！"));
    EXPECT_EQ(dismisser.texts[1], QStringLiteral("天线增益(G) 必须是数字！"));
    EXPECT_EQ(dismisser.texts[2], QStringLiteral("频率(f, GHz) 超出范围 (0.1 ~ 100)！"));
    EXPECT_EQ(ui().label_Rresult->text(), QStringLiteral("最大探测距离: 0 km"));
}

TEST_F(MainWindowTest, AboutBoxOpensFromTheHelpMenu)
{
    ModalDismisser dismisser;
    ui().action_Varnex->trigger();
    ASSERT_EQ(dismisser.titles.size(), 1);
    EXPECT_EQ(dismisser.titles[0], QStringLiteral("关于 ZELT"));
}

TEST_F(MainWindowTest, ChannelBoxesReachTheRuntime)
{
    ui().comboBox_Rxch->setCurrentIndex(3);
    ui().comboBox_Txch->setCurrentIndex(5);
    // Each combo index reaches the controller at once as the channel number.
    EXPECT_EQ(window->runtimeController()->rx_channel, 3);
    EXPECT_EQ(window->runtimeController()->tx_channel, 5);
}

TEST_F(MainWindowTest, FrequencyIsRememberedPerDevice)
{
    ASSERT_TRUE(waitUntil([&] { return ui().deviceSel->count() > 0; }));
    const QString device = ui().deviceSel->currentText();
    // Two entries: one for the current device and one for another device.
    window->rfList().append(RFConfig(device, 0, 0, 30, QStringLiteral("RX1")));
    window->rfList().append(RFConfig(QStringLiteral("other"), 77, 0, 30, QStringLiteral("RX1")));
    ui().spinBox_freq->setValue(3100);
    // Only the current device's entry takes the new 3100; the other keeps its 77.
    EXPECT_EQ(window->rfList()[0].frequency, 3100.0);
    EXPECT_EQ(window->rfList()[1].frequency, 77.0);
}

TEST_F(MainWindowTest, ScreenshotsCoverEveryPageAndSubPage)
{
    QTemporaryDir out;
    const int written = Automation::saveScreenshots(window.get(), window->widgets(), out.path());
    const QStringList names = screenshotPageNames(window->widgets());
    // 7 main pages, of which the wave pages have 2 sub-pages and detection 7.
    EXPECT_EQ(names.size(), 15);
    EXPECT_EQ(written, names.size());
    for (const QString& name : names)
        EXPECT_TRUE(QFileInfo(QDir(out.path()).filePath(name)).size() > 0) << name.toStdString();
    // Taking the screenshots leaves the window back on the first page.
    EXPECT_EQ(ui().tabWidget_main->currentIndex(), 0);
}

// The lamps follow the directions, not each block.
TEST_F(MainWindowTest, TransmitAndReceiveLampsFollowTheDirections)
{
    // The hardware interface paints these lamps: grey off, green on.
    const QString grey = QStringLiteral("background-color:rgb(190,190,190)");
    const QString green = QStringLiteral("background-color:rgb(46,204,113)");
    struct Step {
        QPushButton* button;
        QLabel* lamp;
        const QString& expected;
    };
    const Step steps[] = {
        {ui().sendButton, ui().Tx_status, green},
        {ui().receiveButton, ui().Rx_status, green},
        {ui().sendButton, ui().Tx_status, grey},
        {ui().receiveButton, ui().Rx_status, grey},
    };
    // Each click must turn its lamp to the expected colour; the wait allows for the hardware
    // interface to paint it a little later.
    for (const Step& step : steps) {
        step.button->click();
        EXPECT_TRUE(waitUntil([&] { return step.lamp->styleSheet().endsWith(step.expected); }))
            << step.lamp->objectName().toStdString() << " after " << step.button->objectName().toStdString();
    }
    // While receiving, the lamp stays on across many blocks.
    ui().receiveButton->click();
    ASSERT_TRUE(waitUntil([&] { return ui().Rx_status->styleSheet().endsWith(green); }));
    // 300 ms covers many blocks, and the lamp must still be green afterwards.
    QTest::qWait(300);
    EXPECT_TRUE(ui().Rx_status->styleSheet().endsWith(green));
    ui().receiveButton->click();
}

TEST_F(MainWindowTest, TriggerReachesActionsAndButtonsByName)
{
    // The triggerable names include menu actions and buttons, but not containers such as the main
    // tab widget.
    const QStringList names = triggerableNames();
    for (const char* name : {"PCIe_test", "File_receive", "saveButton", "action_log", "sendButton"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    EXPECT_FALSE(names.contains(QStringLiteral("tabWidget_main")));

    ModalDismisser dismisser;
    EXPECT_TRUE(Automation::trigger(window.get(), QStringLiteral("action_Varnex")));
    EXPECT_EQ(dismisser.titles.size(), 1);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Automation::trigger(window.get(), QStringLiteral("pushButton_Rcal")));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ui().label_Rresult->text(), QStringLiteral("最大探测距离: 1.25 km"));
    // An unknown name triggers nothing and returns false.
    EXPECT_FALSE(Automation::trigger(window.get(), QStringLiteral("noSuchThing")));
}

TEST_F(MainWindowTest, ForwardersReachThePlotManager)
{
    ui().tabWidget_main->setCurrentIndex(4);  // forwarders refresh regardless of the page shown
    // Emptied first, so the 4096 points present after updateTxPlot can only come from the
    // forwarder.
    window->plots()->txPlot()->graph(0)->data()->clear();
    window->updateTxPlot();
    EXPECT_EQ(window->plots()->txPlot()->graph(0)->dataCount(), 4096);

    // A map of zeros with one 33 dB cell must set the colour scale's upper end to 33.
    window->plots()->rdView(0).colorMap->data()->setSize(1, 1);
    RDResult result(128, 256);
    result.rdMap[1][2] = 33.0;
    window->updataRDPlot(result);
    EXPECT_DOUBLE_EQ(window->plots()->rdView(0).colorScale->dataRange().upper, 33.0);
}

TEST_F(MainWindowTest, DisplayChoicesUnderThePagesDriveTheViews)
{
    QWidget* row = ui().displayControls;
    auto* units = row->findChild<QComboBox*>(QStringLiteral("comboBox_axisUnits"));
    auto* freeze = row->findChild<QPushButton*>(QStringLiteral("pushButton_freeze"));
    ASSERT_NE(units, nullptr);
    ASSERT_NE(freeze, nullptr);
    QCPAxis* range = window->plots()->rdView(0).plot->xAxis;
    // The range axis is in metres by default; choosing cells relabels it at once.
    EXPECT_EQ(range->label(), QStringLiteral("距离 (m)"));
    units->setCurrentIndex(units->findText(QStringLiteral("单元格")));
    EXPECT_EQ(range->label(), QStringLiteral("距离单元"));
    freeze->click();
    EXPECT_TRUE(window->plots()->frozen());
}

// One trigger runs the handler once: a cancelled dialog gives one warning,
// and the timers run again at their intervals afterwards.
TEST_F(MainWindowTest, CancelledFileSendWarnsOnceAndResumesTheTimers)
{
    ModalDismisser dismisser;
    testing::internal::CaptureStdout();
    ui().File_send->trigger();
    const std::string out = testing::internal::GetCapturedStdout();
    // Exactly one warning title among the dismissed boxes; a second handler run would add a second
    // one.
    EXPECT_EQ(std::count(dismisser.titles.begin(), dismisser.titles.end(), QStringLiteral("警告")), 1)
        << dismisser.titles.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(dismisser.texts.contains(QStringLiteral("请选择一个文件")));
    EXPECT_FALSE(window->fileSent());
    std::size_t handlerRuns = 0;
    // Each handler run prints its name once, so counting the name counts the runs.
    for (std::size_t at = out.find("on_File_send_triggered"); at != std::string::npos;
         at = out.find("on_File_send_triggered", at + 1))
        ++handlerRuns;
    EXPECT_EQ(handlerRuns, 1u);
    ASSERT_TRUE(window->statusTimer()->isActive());
    ASSERT_TRUE(window->plotTimer()->isActive());
    // After the dialog, the status timer runs at 1000 ms and the plot timer at 20 ms.
    EXPECT_EQ(window->statusTimer()->interval(), 1000);
    EXPECT_EQ(window->plotTimer()->interval(), 20);
}

TEST_F(MainWindowTest, ResetWritesTheRegisterTwiceThenReports)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ui().send_PC_reset->click();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // Without a board both writes fail (and are reported), and the reset
    // still ends with its line.
    std::size_t failures = 0;
    // Two failed opens, one for each register write.
    for (std::size_t at = err.find("opened failed"); at != std::string::npos; at = err.find("opened failed", at + 1))
        ++failures;
    EXPECT_EQ(failures, 2u) << err;
    EXPECT_NE(out.find("hand_reset_ok"), std::string::npos);
}

TEST_F(MainWindowTest, RoleButtonTogglesAndTheStatusPageFollows)
{
    struct Click {
        const char* line;
        const char* buttonText;
        const char* role;
    };
    const Click clicks[] = {
        {"Switching to SERVER mode...", "设置该节点为从机", "角色：主机"},
        {"Switching to CLIENT mode...", "设置该节点为主机", "角色：从机"},
    };
    // Two clicks toggle to server and then to client; get_status refreshes the status page before
    // it is read.
    for (const Click& c : clicks) {
        testing::internal::CaptureStdout();
        ui().UDP_Mode_Button->click();
        window->get_status();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_EQ(ui().UDP_Mode_Button->text(), QString::fromUtf8(c.buttonText));
        const QString page = window->nodeStatusPage()->text();
        EXPECT_TRUE(page.contains(QString::fromUtf8(c.role))) << page.toStdString();
        // A loopback broadcast address, a link that is down and an unknown temperature, since
        // there is no board.
        EXPECT_TRUE(page.contains(QStringLiteral("广播地址：127."))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("PCIe 链路：断开"))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("板卡温度：-- ℃"))) << page.toStdString();
    }
}

TEST_F(MainWindowTest, ClosingWhileStreamingStopsEveryThreadCleanly)
{
    ui().sendButton->click();
    ui().receiveButton->click();
    QTest::qWait(400);
    testing::internal::CaptureStdout();
    window->close();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Runtime shutdown"), std::string::npos);
    // Both loopback loops ended by themselves, and the runtime thread too.
    EXPECT_NE(out.find("数据收发任务完成。"), out.rfind("数据收发任务完成。"));
    ASSERT_NE(window->runtimeThread(), nullptr);
    EXPECT_TRUE(window->runtimeThread()->isFinished());
    // Closing stops the runtime thread and clears the controller pointer, while the thread object
    // stays available for inspection.
    EXPECT_EQ(window->runtimeController(), nullptr);
}

}  // namespace

namespace {

// The inode behind a descriptor, or 0 when fstat fails; equal inodes before and after show that fd
// 1 and fd 2 point at the same files again.
ino_t descriptorInode(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// The window as an operator starts it: everything printed shows in the log
// tab, and the descriptors are the test's own again once it is gone.
TEST(MainWindowConsole, LogTabShowsTheSessionAndDescriptorsComeBack)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // The working directory is scratch/run, so the log file read below, scratch/log.txt, lies one
    // folder above it.
    QDir(scratch.path()).mkdir(QStringLiteral("run"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(scratch.filePath(QStringLiteral("run")));
    const ino_t out = descriptorInode(1), err = descriptorInode(2);
    {
        MainWindow window;
        // The tags must show literally, so log lines are shown as plain text rather than HTML.
        std::cout << "console line <b>not bold</b>" << std::endl;
        // Written with printf and flushed, so it goes through the descriptor rather than the C++
        // stream.
        std::printf("descriptor line\n");
        std::fflush(stdout);
        QTextBrowser* view = window.widgets()->logTextBrowser;
        EXPECT_TRUE(waitUntil([&] {
            const QString text = view->toPlainText();
            return text.contains(QStringLiteral("console line <b>not bold</b>")) &&
                   text.contains(QStringLiteral("descriptor line"));
        })) << view->toPlainText().toStdString();
        EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("-- Start launch Timer")));
        window.close();
    }
    // The inodes are as they were before the window: the redirection of both descriptors is undone
    // once the window is destroyed.
    EXPECT_EQ(descriptorInode(1), out);
    EXPECT_EQ(descriptorInode(2), err);
    QFile log(scratch.filePath(QStringLiteral("log.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(log.readAll());
    // The file receives the descriptor output.
    EXPECT_TRUE(written.contains(QStringLiteral("descriptor line")));
    EXPECT_FALSE(written.contains(QStringLiteral("console line"))) << "stream lines stay out of the log file";
    QDir::setCurrent(previous);
}

}  // namespace
