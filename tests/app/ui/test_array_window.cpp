// The window and the eight-channel array: the receive calibration measured
// from the newest eight-channel frame, saved and applied; the calibration
// file read at start-up; the transmit steering angle of "参数设置". Frames
// are built here from physics (array_frame.h); the user's configuration
// folder is a scratch one.
#include "array_frame.h"
#include "automation.h"
#include "calibration_file.h"
#include "channel_weights.h"
#include "mainwindow.h"
#include "node_status_page.h"
#include "polarPlots.h"
#include "runtime.h"
#include "transmit_steering.h"
#include "ui_mainwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

class ArrayWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(config.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(scratch.path());
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        previousConfig = previous ? std::optional<std::string>(previous) : std::nullopt;
        ASSERT_EQ(setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1), 0);
        calibrationPath = calibration_file::defaultPath(calibration_file::Side::Receive);
        ASSERT_EQ(calibrationPath.rfind(config.path().toStdString(), 0), 0u) << calibrationPath;
    }

    void TearDown() override
    {
        closeWindow();
        if (previousConfig)
            setenv("XDG_CONFIG_HOME", previousConfig->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        QDir::setCurrent(previousDir);
    }

    void openWindow()
    {
        testing::internal::CaptureStdout();
        window = std::make_unique<MainWindow>(nullptr, WindowOptions{false});
        startupOutput = testing::internal::GetCapturedStdout();
    }

    void closeWindow()
    {
        if (window)
            window->close();
        window.reset();
    }

    Ui_MainWindow& ui() { return *window->widgets(); }

    // Stores `text` as the receive calibration file.
    void writeCalibrationFile(const std::string& text)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(calibrationPath)).absolutePath()));
        QFile file(QString::fromStdString(calibrationPath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    static std::size_t count(const std::string& text, const std::string& what)
    {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    QTemporaryDir scratch;
    QTemporaryDir config;
    QString previousDir;
    std::optional<std::string> previousConfig;
    std::string calibrationPath;
    std::unique_ptr<MainWindow> window;
    std::string startupOutput;
};

ChannelCalibration madeMinutesAgo(int minutes, double centreHz)
{
    ChannelCalibration c = ChannelCalibration::identity(centreHz);
    c.phaseDeg = {0, 25, -10, 40, 5, -30, 15, 20};
    c.gainDb = {0, 0.5, -0.5, 1, 0, 0, -1, 0.25};
    c.made = std::chrono::system_clock::now() - std::chrono::minutes(minutes);
    return c;
}

// Whatever the file holds, start-up goes on: one console line says what
// became of it, and only a whole file made at the box's centre frequency
// (2600 MHz) is applied.
TEST_F(ArrayWindowTest, StartUpAppliesOnlyAGoodCalibrationFileAndReportsTheRest)
{
    const std::string good = calibration_file::toJson(madeMinutesAgo(3, 2.6e9));
    struct Case {
        const char* name;
        std::string text;  // empty: no file
        bool applied;
        const char* line;
        const char* status;
    };
    const Case cases[] = {
        {"missing", "", false, "接收校准未载入：", "接收校准：无"},
        {"truncated", good.substr(0, good.size() / 2), false, "接收校准未载入：", "接收校准：无"},
        {"not JSON", "这不是校准文件", false, "接收校准未载入：", "接收校准：无"},
        {"other frequency", calibration_file::toJson(madeMinutesAgo(3, 3.5e9)), false, "3500.000 MHz",
         "接收校准：无"},
        {"good", good, true, "已载入接收校准：", "接收校准：3 分钟前"},
    };
    for (const Case& c : cases) {
        QFile::remove(QString::fromStdString(calibrationPath));
        if (!c.text.empty())
            writeCalibrationFile(c.text);
        openWindow();
        EXPECT_EQ(window->runtimeController()->receiveCalibration().has_value(), c.applied) << c.name;
        EXPECT_EQ(count(startupOutput, "接收校准"), 1u) << c.name << "\n" << startupOutput;
        EXPECT_NE(startupOutput.find(c.line), std::string::npos) << c.name << "\n" << startupOutput;
        window->get_status();
        EXPECT_TRUE(window->nodeStatusPage()->text().endsWith(QString::fromUtf8(c.status)))
            << c.name << "\n" << window->nodeStatusPage()->text().toStdString();
        if (c.applied) {
            EXPECT_NEAR(window->runtimeController()->receiveCalibration()->phaseDeg[3], 40.0, 1e-9);
        }
        closeWindow();
    }
}

// "Cali_receive" measures the newest frame that had every receive channel,
// even when single-channel frames came after it, then saves and applies it.
TEST_F(ArrayWindowTest, ReceiveCalibrationIsMeasuredFromTheNewestArrayFrameSavedAndApplied)
{
    openWindow();
    array_frame::ChannelErrors older = {{}, {0, 90, 90, 90, 90, 90, 90, 90}};
    array_frame::ChannelErrors newest = {{0, 1.0, -1.5, 0.5, 2.0, -0.5, 0.3, -2.0}, {0, 25, -10, 40, 5, -30, 15, 20}};
    array_frame::Builder build(5);
    window->showFrame(build.make({}, older));
    window->showFrame(build.make({}, newest));
    window->showFrame(std::make_shared<RadarFrame>());  // single channel

    testing::internal::CaptureStdout();
    ASSERT_TRUE(Automation::trigger(window.get(), QStringLiteral("Cali_receive")));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("on_Cali_receive_triggered\n正在启动接收校准\n"), std::string::npos) << out;
    EXPECT_NE(out.find("接收校准完成：中心频率 2600.000 MHz"), std::string::npos) << out;
    EXPECT_NE(out.find("接收校准已保存：" + calibrationPath), std::string::npos) << out;

    const std::optional<ChannelCalibration> applied = window->runtimeController()->receiveCalibration();
    ASSERT_TRUE(applied.has_value());
    const calibration_file::Loaded saved = calibration_file::load(calibrationPath, 2.6e9);
    ASSERT_TRUE(saved.ok) << saved.error;
    for (int c = 0; c < NUM_CHANNELS; ++c) {
        EXPECT_NEAR(std::remainder(applied->phaseDeg[c] - newest.phaseDeg[c], 360.0), 0.0, 1.0) << c;
        EXPECT_NEAR(applied->gainDb[c], newest.gainDb[c], 0.2) << c;
        EXPECT_NEAR(saved.calibration.phaseDeg[c], applied->phaseDeg[c], 1e-9) << c;
    }
    EXPECT_TRUE(window->nodeStatusPage()->text().endsWith(QStringLiteral("接收校准：不到 1 分钟前")))
        << window->nodeStatusPage()->text().toStdString();
}

TEST_F(ArrayWindowTest, ReceiveCalibrationWithoutAnArrayFrameWarnsAndChangesNothing)
{
    openWindow();
    window->showFrame(std::make_shared<RadarFrame>());
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Automation::trigger(window.get(), QStringLiteral("Cali_receive")));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("接收校准未完成：还没有收到八个接收通道的数据帧"), std::string::npos) << err;
    auto* box = window->findChild<QMessageBox*>(QStringLiteral("receiveCalibrationBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QStringLiteral("八个接收通道")));
    box->close();
    EXPECT_FALSE(window->runtimeController()->receiveCalibration().has_value());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(calibrationPath)));
}

// The steering angle turns the transmitted channels' phases and the
// transmit chart's beam; 0 gives back the unsteered train.
TEST_F(ArrayWindowTest, SteeringAngleReachesTheTransmitterAndTheTransmitChart)
{
    openWindow();
    EXPECT_EQ(ui().spinBox_txSteer->value(), 0);
    EXPECT_TRUE(isUnit(window->runtimeController()->transmitFactors()));
    for (int angle : {25, -40, 0}) {
        ui().spinBox_txSteer->setValue(angle);
        EXPECT_EQ(window->runtimeController()->transmitFactors(), transmitChannelWeights(angle, 0.5)) << angle;
        EXPECT_NEAR(azimuthBeamPeakDeg(ui().chartView), angle, 1.0) << angle;
    }
    EXPECT_TRUE(isUnit(window->runtimeController()->transmitFactors()));
}

}  // namespace
