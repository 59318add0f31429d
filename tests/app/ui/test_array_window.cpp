// The window and the eight-channel array: the receive calibration measured
// from the newest eight-channel frame, saved and applied; the calibration
// file read at start-up; the transmit steering angle of "参数设置". Frames
// are built here from physics (array_frame.h); the user's configuration
// folder is a scratch one.
#include "array_calibration.h"
#include "array_frame.h"
#include "calibration_window.h"
#include "automation.h"
#include "calibration_file.h"
#include "channel_weights.h"
#include "mainwindow.h"
#include "node_status_page.h"
#include "polarPlots.h"
#include "runtime.h"
#include "transmit_steering.h"
#include "ui_mainwindow.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTableWidget>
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
#include <random>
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
        window = std::make_unique<MainWindow>(nullptr, WindowOptions{false, {}});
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

// The board as the transmit calibration sees it: receive channel 0 hears the
// direct path of every transmit channel t through its gain h_t, weighted by
// the factor the transmitter was given, the same train s_n each time.
class TransmitChannels {
public:
    TransmitChannels()
    {
        const double gainDb[NUM_CHANNELS] = {0, 1.0, -2.0, 0.5, 2.5, -1.5, -3.0, 1.5};
        const double phaseDeg[NUM_CHANNELS] = {0, 30, -25, 80, -120, 45, 10, -60};
        for (int t = 0; t < NUM_CHANNELS; ++t)
            gains[t] = std::polar(std::pow(10.0, gainDb[t] / 20.0), phaseDeg[t] * M_PI / 180.0);
        std::uniform_real_distribution<double> phase(-M_PI, M_PI);
        for (int n = 0; n < 256; ++n)
            train.push_back(std::polar(1.0, phase(rng)));
    }

    RadarFramePtr frame(const std::array<std::complex<float>, NUM_CHANNELS>& factors)
    {
        std::normal_distribution<double> noise(0.0, 0.005);
        auto f = std::make_shared<RadarFrame>();
        f->serial = ++serial;
        f->arrayChannels = NUM_CHANNELS;
        f->carrierHz = 2.6e9;
        for (const std::complex<double>& s : train) {
            std::complex<double> h = 0.0;
            for (int t = 0; t < NUM_CHANNELS; ++t)
                h += std::complex<double>(factors[t]) * gains[t];
            ChannelSnapshot snap{};
            for (int c = 0; c < NUM_CHANNELS; ++c)
                snap[c] = std::complex<float>(h * s + std::complex<double>(noise(rng), noise(rng)));
            f->directPath.push_back(snap);
        }
        return f;
    }

    std::array<std::complex<double>, NUM_CHANNELS> gains{};
    std::vector<std::complex<double>> train;
    std::mt19937 rng{11};
    std::uint64_t serial = 0;
};

// "Cali_emission" turns the transmit channels on one at a time while frames
// come in, measures their gains back from the direct path, saves them,
// shows them in "发射校准", and steers with them from then on: the factors
// at 0 degrees are no longer all 1 but undo each channel's gain. A window
// opened later loads the saved calibration.
TEST_F(ArrayWindowTest, TransmitCalibrationMeasuresEachChannelAloneSavesAndSteersWithIt)
{
    openWindow();
    TransmitChannels board;
    Runtime* runtime = window->runtimeController();
    window->showFrame(board.frame(runtime->transmitFactors()));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Automation::trigger(window.get(), QStringLiteral("Cali_emission")));
    ASSERT_TRUE(window->arrayCalibration()->transmitCalibrationRunning());
    for (int k = 0; k < 100 && window->arrayCalibration()->transmitCalibrationRunning(); ++k) {
        const auto f = runtime->transmitFactors();
        int on = 0;
        for (const auto& v : f)
            on += v != std::complex<float>(0.0f);
        EXPECT_EQ(on, 1) << "one transmit channel at a time";
        window->showFrame(board.frame(f));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(window->arrayCalibration()->transmitCalibrationRunning());
    EXPECT_NE(out.find("on_Cali_emission_triggered\n正在启动发射校准\n"), std::string::npos) << out;
    EXPECT_NE(out.find("发射校准完成"), std::string::npos) << out;

    const std::string txPath = calibration_file::defaultPath(calibration_file::Side::Transmit);
    const calibration_file::Loaded saved = calibration_file::load(txPath, 2.6e9);
    ASSERT_TRUE(saved.ok) << saved.error;
    QTableWidget* table = window->arrayCalibration()->transmitWindow()->table();
    for (int t = 1; t < NUM_CHANNELS; ++t) {
        const std::complex<double> ratio = board.gains[t] / board.gains[0];
        EXPECT_NEAR(saved.calibration.gainDb[t], 20 * std::log10(std::abs(ratio)), 0.2) << t;
        EXPECT_NEAR(std::remainder(saved.calibration.phaseDeg[t] - std::arg(ratio) * 180 / M_PI, 360.0), 0.0, 1.0)
            << t;
        EXPECT_NEAR(table->item(t, 1)->text().toDouble(), saved.calibration.gainDb[t], 0.01) << t;
    }
    const auto steered = runtime->transmitFactors();
    EXPECT_FALSE(isUnit(steered));
    EXPECT_EQ(steered, transmitChannelWeights(0, 0.5, saved.calibration.gains()));
    // What the array radiates with those factors points where it is steered.
    array_model::Weights radiated;
    for (int t = 0; t < NUM_CHANNELS; ++t)
        radiated[t] = std::complex<double>(steered[t]) * board.gains[t] / board.gains[0];
    for (int t = 1; t < NUM_CHANNELS; ++t)
        EXPECT_NEAR(std::abs(std::arg(radiated[t] / radiated[0])), 0.0, 2.0 * M_PI / 180) << t;

    closeWindow();
    openWindow();
    EXPECT_NE(startupOutput.find("已载入发射校准：" + txPath), std::string::npos) << startupOutput;
    EXPECT_EQ(window->runtimeController()->transmitFactors(), steered);
}

// The element spacing and the estimator of "阵列" reach the angle
// measurement and the steering: the transmit weights follow the spacing.
TEST_F(ArrayWindowTest, SpacingAndEstimatorReachTheRuntimeAndTheSteering)
{
    openWindow();
    EXPECT_EQ(window->runtimeController()->angle().spacing, 0.5);
    EXPECT_EQ(window->runtimeController()->angle().method, doa::Method::Bartlett);
    ui().spinBox_txSteer->setValue(20);
    ui().doubleSpinBox_arraySpacing->setValue(0.7);
    ui().comboBox_doaMethod->setCurrentIndex(1);
    const AngleConfig angle = window->runtimeController()->angle();
    EXPECT_DOUBLE_EQ(angle.spacing, 0.7);
    EXPECT_EQ(angle.method, doa::Method::Music);
    EXPECT_EQ(window->runtimeController()->transmitFactors(), transmitChannelWeights(20, 0.7));
}

// Without an eight-channel frame the transmit calibration does not start,
// and the transmitter keeps its factors.
TEST_F(ArrayWindowTest, TransmitCalibrationWithoutAnArrayFrameSaysWhy)
{
    openWindow();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Automation::trigger(window.get(), QStringLiteral("Cali_emission")));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(window->arrayCalibration()->transmitCalibrationRunning());
    EXPECT_NE(err.find("发射校准需要八个接收通道的数据"), std::string::npos) << err;
    EXPECT_TRUE(isUnit(window->runtimeController()->transmitFactors()));
}

// "接收校准" shows what was measured and, on every later eight-channel
// frame while it is open, what is left after correcting with it.
TEST_F(ArrayWindowTest, ReceiveCalibrationWindowShowsTheGainsAndTheResidualOfLaterFrames)
{
    openWindow();
    const array_frame::ChannelErrors errors = {{0, 1.0, -1.5, 0.5, 2.0, -0.5, 0.3, -2.0},
                                               {0, 25, -10, 40, 5, -30, 15, 20}};
    array_frame::Builder build(9);
    window->showFrame(build.make({}, errors));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Automation::trigger(window.get(), QStringLiteral("Cali_receive")));
    testing::internal::GetCapturedStdout();
    CalibrationWindow* rx = window->arrayCalibration()->receiveWindow();
    ASSERT_TRUE(rx->isVisible());
    EXPECT_FALSE(window->isEnabled());
    for (int c = 0; c < NUM_CHANNELS; ++c)
        EXPECT_NEAR(rx->table()->item(c, 2)->text().toDouble(), errors.phaseDeg[c], 1.0) << c;
    window->showFrame(build.make({}, errors));
    const QString residual = rx->findChild<QLabel*>(QStringLiteral("calibrationResidual"))->text();
    const QRegularExpression rms(QStringLiteral("相位 ([0-9.]+)°"));
    const QRegularExpressionMatch m = rms.match(residual);
    ASSERT_TRUE(m.hasMatch()) << residual.toStdString();
    EXPECT_LT(m.captured(1).toDouble(), 1.0);
    rx->close();
    EXPECT_TRUE(window->isEnabled());
}

}  // namespace
