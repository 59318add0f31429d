// The window against the simulated board when the board dies under it: the
// simulator killed outright while the window sends and receives, its nodes
// left behind with their last words.
#include "wait_until.h"
#include "XDMARxWorker.h"
#include "answer_probe.h"
#include "array_calibration.h"
#include "automation.h"
#include "calibration_file.h"
#include "hardware_interface.h"
#include "held_open.h"
#include "mainwindow.h"
#include "node_status_page.h"
#include "polarPlots.h"
#include "runtime.h"
#include "sim_process.h"
#include "ui_mainwindow.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const QString kGrey = QStringLiteral("background-color:rgb(190,190,190)");
const QString kGreen = QStringLiteral("background-color:rgb(46,204,113)");

class BoardWindow : public ::testing::Test {
protected:
    // Simulator options for the test; read in SetUp.
    virtual std::vector<std::string> simulatorOptions() const { return {"--rate", "0"}; }
    virtual WindowOptions windowOptions() { return WindowOptions{false, {}}; }

    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(boardDir.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(scratch.path());
        sim = std::make_unique<kt::SimProcess>(boardDir.path().toStdString(), simulatorOptions());
        ASSERT_TRUE(sim->ready());
        qputenv("ZELT_XDMA_DIR", boardDir.path().toLocal8Bit());
        testing::internal::CaptureStdout();
        window = std::make_unique<MainWindow>(nullptr, windowOptions());
        testing::internal::GetCapturedStdout();
    }

    void TearDown() override
    {
        testing::internal::CaptureStdout();
        if (window)
            window->close();
        window.reset();
        testing::internal::GetCapturedStdout();
        qunsetenv("ZELT_XDMA_DIR");
        sim.reset();
        QDir::setCurrent(previousDir);
    }

    Ui_MainWindow& ui() { return *window->widgets(); }
    bool boardLampsAre(const QString& colour)
    {
        for (QLabel* lamp : {ui().PCIe_status, ui().auroraA_led, ui().auroraB_led})
            if (!lamp->styleSheet().endsWith(colour))
                return false;
        return true;
    }

    QTemporaryDir scratch;
    QTemporaryDir boardDir;
    QString previousDir;
    std::unique_ptr<kt::SimProcess> sim;
    std::unique_ptr<MainWindow> window;
};

TEST_F(BoardWindow, LostBoardIsShownEverywhereAndTransmissionStops)
{
    ASSERT_TRUE(waitUntil([&] { return ui().deviceSel->count() == 2; }));
    ASSERT_EQ(ui().deviceSel->itemText(0), QStringLiteral("0_Device"));
    ui().sendButton->click();
    ui().receiveButton->click();
    const bool live = waitUntil([&] {
        return boardLampsAre(kGreen) && ui().PCIe_temp->text() == QStringLiteral("45.00 ℃") &&
               ui().Tx_status->styleSheet().endsWith(kGreen) && ui().Rx_status->styleSheet().endsWith(kGreen);
    });
    ASSERT_TRUE(live) << ui().PCIe_temp->text().toStdString();
    EXPECT_TRUE(window->nodeStatusPage()->text().contains(QStringLiteral("PCIe 链路：正常")));

    sim->kill_now();
    const auto everythingShowsTheLoss = [&] {
        const QString page = window->nodeStatusPage()->text();
        const QString board = page.mid(page.indexOf(QStringLiteral("PCIe 链路")));
        return boardLampsAre(kGrey) && ui().PCIe_temp->text() == QStringLiteral("-- ℃") &&
               ui().Tx_status->styleSheet().endsWith(kGrey) && ui().Rx_status->styleSheet().endsWith(kGrey) &&
               ui().sendButton->text() == QStringLiteral("发送") && !window->isSending() &&
               board.contains(QStringLiteral("失联")) && !board.contains(QStringLiteral("正常"));
    };
    const bool shown = waitUntil(everythingShowsTheLoss);
    EXPECT_TRUE(shown) << window->nodeStatusPage()->text().toStdString() << "\n"
                       << ui().PCIe_temp->text().toStdString() << " send: " << ui().sendButton->text().toStdString()
                       << "\nlamps (link, A, B, Tx, Rx): " << ui().PCIe_status->styleSheet().toStdString() << " | "
                       << ui().auroraA_led->styleSheet().toStdString() << " | "
                       << ui().auroraB_led->styleSheet().toStdString() << " | "
                       << ui().Tx_status->styleSheet().toStdString() << " | "
                       << ui().Rx_status->styleSheet().toStdString();
    // Later polls read the files the board left: they change nothing.
    for (int poll = 0; poll < 3; ++poll)
        window->get_status();
    EXPECT_TRUE(everythingShowsTheLoss());
}

// A board slow to answer its open: the window is up and answering while the
// board opens, says so in its status bar, takes the operator's send and
// receive, and runs them once the board is open; a board lost after that
// is still noticed.
class BoardOpeningSlowly : public BoardWindow {
protected:
    WindowOptions windowOptions() override { return WindowOptions{false, gate.opener()}; }
    void TearDown() override
    {
        gate.release();  // a shutdown waits for an open in progress
        BoardWindow::TearDown();
    }
    HeldOpen gate;
};

TEST_F(BoardOpeningSlowly, WindowAnswersWhileTheBoardOpensAndThenRunsIt)
{
    ASSERT_TRUE(waitUntil([&] { return gate.begun() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return ui().deviceSel->count() == 2; }));
    const QString opening = QStringLiteral("正在打开板卡 0_Device…");
    EXPECT_TRUE(window->progressText().contains(opening)) << window->progressText().toStdString();

    const AnswerProbe probe(ui().tabWidget_main);
    EXPECT_TRUE(waitUntil([&] { return probe.answered(); }));
    ui().sendButton->click();
    ui().receiveButton->click();
    EXPECT_EQ(gate.begun(), 1);
    EXPECT_EQ(window->runtimeController()->boardReceiver(), nullptr) << "the open was not held";

    gate.release();
    const bool running = waitUntil([&] {
        return !window->progressText().contains(opening) && ui().Tx_status->styleSheet().endsWith(kGreen) &&
               ui().Rx_status->styleSheet().endsWith(kGreen) && window->runtimeController()->boardReceiver() &&
               window->runtimeController()->boardReceiver()->stats().blocksDelivered > 0;
    });
    ASSERT_TRUE(running) << window->progressText().toStdString();

    sim->kill_now();
    EXPECT_TRUE(waitUntil([&] { return ui().sendButton->text() == QStringLiteral("发送") && !window->isSending(); }))
        << "the lost board was not noticed";
}


// Every second frame from the board fails its trailer check: the operator
// is warned once, in the log and on "节点状态", which also counts the frames.
class BoardWithBadFrames : public BoardWindow {
protected:
    std::vector<std::string> simulatorOptions() const override { return {"--rate", "0", "--bad-trailer-every", "2"}; }
};

TEST_F(BoardWithBadFrames, BadFramesAreCountedAndWarnedOnce)
{
    ASSERT_TRUE(waitUntil([&] { return ui().deviceSel->count() == 2; }));
    testing::internal::CaptureStderr();
    ui().receiveButton->click();
    const QString warning = QStringLiteral("警告：坏帧过多");
    const bool warned = waitUntil([&] { return window->nodeStatusPage()->text().contains(warning); });
    // A few more polls while the bad frames go on.
    const QString first = window->nodeStatusPage()->text();
    const bool counted = waitUntil([&] { return window->nodeStatusPage()->text() != first; });
    ui().receiveButton->click();
    const std::string err = testing::internal::GetCapturedStderr();
    const QString page = window->nodeStatusPage()->text();
    ASSERT_TRUE(warned) << page.toStdString();
    EXPECT_TRUE(counted);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("接收帧：已收 [1-9]\\d*，坏帧 [1-9]\\d*，丢帧 \\d+")).match(page).hasMatch())
        << page.toStdString();
    std::size_t warnings = 0;
    for (std::size_t at = err.find("板卡坏帧过多"); at != std::string::npos; at = err.find("板卡坏帧过多", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << err;
}

// The simulator's array: one target at 30 degrees and receive channels
// with phase errors. The unsteered transmit beam has a null at 30 degrees
// (eight equal channels: sin = 1/2 is a zero of their array factor), and
// the direct path, which the coupling network sums over the transmit
// channels, is broadside's. The calibration is measured unsteered (the
// direct path then adds all eight channels in phase); steered to 20 degrees
// the beam lights the target while the direct path, 13 dB weaker, still
// gives the range its origin. The "目标" table then shows the target where
// the simulator put it: range bin 37 at 30 degrees.
class BoardArrayWindow : public BoardWindow {
protected:
    std::vector<std::string> simulatorOptions() const override
    {
        return {"--rate", "0", "--target", "37,937.5,0.25,30", "--rx-phase-deg", "0,25,-10,40,5,-30,15,20"};
    }
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        ASSERT_EQ(setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1), 0);
        BoardWindow::SetUp();
    }
    void TearDown() override
    {
        BoardWindow::TearDown();
        unsetenv("XDG_CONFIG_HOME");
    }
    QTemporaryDir config;
};

TEST_F(BoardArrayWindow, CalibratedArrayPutsTheTargetAtItsAzimuth)
{
    ASSERT_TRUE(waitUntil([&] { return ui().deviceSel->count() == 2; }));
    ui().sendButton->click();
    ui().receiveButton->click();
    ASSERT_TRUE(waitUntil([&] {
        return window->latestFrame().source == "0_Device" && window->latestFrame().serial >= 3;
    }));
    if (!window->newestArrayFrame())
        GTEST_SKIP() << "the board's frames carry one receive channel";

    testing::internal::CaptureStdout();
    ASSERT_TRUE(Automation::trigger(window.get(), QStringLiteral("Cali_receive")));
    testing::internal::GetCapturedStdout();
    const std::optional<ChannelCalibration> applied = window->runtimeController()->receiveCalibration();
    ASSERT_TRUE(applied.has_value());
    const double injected[] = {0, 25, -10, 40, 5, -30, 15, 20};
    for (int c = 0; c < NUM_CHANNELS; ++c)
        EXPECT_NEAR(std::remainder(applied->phaseDeg[c] - injected[c], 360.0), 0.0, 3.0) << "channel " << c;

    ui().spinBox_txSteer->setValue(20);
    ui().tabWidget_main->setCurrentIndex(2);
    ui().tabWidget_detect->setCurrentWidget(ui().tab_targets);
    QTableWidget* table = ui().targetTable;
    const bool shown = waitUntil([&] {
        if (table->rowCount() == 0 || !table->item(0, 5))
            return false;
        bool ok = false;
        const double azimuth = table->item(0, 5)->text().toDouble(&ok);
        const double range = table->item(0, 1)->text().toDouble();
        return ok && window->latestFrame().calibrated && std::abs(azimuth - 30.0) < 1.0 &&
               std::abs(range - 37 * 4.8794) < 5.0;
    });
    EXPECT_TRUE(shown) << (table->rowCount() && table->item(0, 5)
                               ? table->item(0, 1)->text().toStdString() + " m, " + table->item(0, 5)->text().toStdString()
                               : std::string("no rows"));
    // The receive page's beam chart, drawn from the same frames while the
    // page is shown, peaks there (its grid is a degree).
    ui().tabWidget_main->setCurrentIndex(1);
    EXPECT_TRUE(waitUntil([&] { return std::abs(azimuthBeamPeakDeg(ui().rxchartView) - 30.0) <= 1.0; }))
        << azimuthBeamPeakDeg(ui().rxchartView);
}

// The simulator's transmit channels with gain and phase errors: the
// transmit calibration turns them on one at a time and measures the errors
// back from the direct path the coupling network carries.
class BoardTransmitCalibration : public BoardArrayWindow {
protected:
    std::vector<std::string> simulatorOptions() const override
    {
        return {"--rate", "0", "--array", "--tx-gain-db", "0,1,-2,0.5,2.5,-1.5,-3,1.5", "--tx-phase-deg",
                "0,30,-25,80,-120,45,10,-60"};
    }
};

TEST_F(BoardTransmitCalibration, EachTransmitChannelsErrorIsMeasuredBack)
{
    ASSERT_TRUE(waitUntil([&] { return ui().deviceSel->count() == 2; }));
    ui().sendButton->click();
    ui().receiveButton->click();
    ASSERT_TRUE(waitUntil([&] { return window->newestArrayFrame() && window->newestArrayFrame()->serial >= 3; }));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Automation::trigger(window.get(), QStringLiteral("Cali_emission")));
    const bool finished = waitUntil([&] { return !window->arrayCalibration()->transmitCalibrationRunning(); },
                                    120000);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(finished) << out;
    const calibration_file::Loaded saved =
        calibration_file::load(calibration_file::defaultPath(calibration_file::Side::Transmit), 2.6e9);
    ASSERT_TRUE(saved.ok) << saved.error << "\n" << out;
    const double gainDb[] = {0, 1, -2, 0.5, 2.5, -1.5, -3, 1.5};
    const double phaseDeg[] = {0, 30, -25, 80, -120, 45, 10, -60};
    for (int t = 0; t < NUM_CHANNELS; ++t) {
        EXPECT_NEAR(saved.calibration.gainDb[t], gainDb[t], 0.2) << t;
        EXPECT_NEAR(std::remainder(saved.calibration.phaseDeg[t] - phaseDeg[t], 360.0), 0.0, 1.0) << t;
    }
}

}  // namespace
