/*
 * Connects the receive and transmit calibration windows to the runtime and the calibration files,
 * and drives the transmit calibration one frame at a time. startTransmitCalibration starts the
 * sequence, onFrame advances it, and finishTransmitCalibration saves the result and keeps its
 * gains for steering. applySteering does nothing while the sequence runs, so the per-channel
 * factors stay in force.
 */
#include "array_calibration.h"

#include "calibration_file.h"
#include "calibration_window.h"
#include "runtime.h"
#include "transmit_steering.h"

#include <QDateTime>
#include <QLabel>

#include <algorithm>

#include <chrono>
#include <iostream>

namespace {

// Every channel gain is 1, so steering weights are unchanged until a transmit calibration is
// applied.
array_model::Weights unitGains()
{
    array_model::Weights w;
    w.fill(1.0);
    return w;
}

// Example: 2400000000 Hz gives "2400.000" MHz, and the time made is cut to whole seconds and shown
// in local time.
QString summaryOf(const ChannelCalibration& c, const QString& origin)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(c.made.time_since_epoch()).count();
    return QStringLiteral("%1：%2 MHz，%3")
        .arg(origin, QString::number(c.centreFrequencyHz / 1e6, 'f', 3),
             QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

}  // namespace

// Both windows have the main window as their parent, as this object does, so Qt deletes them with
// it.
ArrayCalibration::ArrayCalibration(QWidget* window, Runtime* runtime, std::function<double()> carrierHz,
                                   std::function<double()> steeringDeg)
    : QObject(window),
      window_(window),
      runtime_(runtime),
      carrierHz_(std::move(carrierHz)),
      steeringDeg_(std::move(steeringDeg)),
      rxWindow_(new CalibrationWindow(CalibrationWindow::Side::Receive, window)),
      txWindow_(new CalibrationWindow(CalibrationWindow::Side::Transmit, window)),
      txGains_(unitGains())
{
    using calibration_file::Side;
    connect(rxWindow_, &CalibrationWindow::applyRequested, this, [this](const ChannelCalibration& c) {
        // Without a runtime the apply is reported as refused; the runtime itself may also reject
        // the calibration.
        const bool ok = runtime_ && runtime_->setReceiveCalibration(c);
        rxWindow_->showStatus(ok ? QStringLiteral("已应用") : QStringLiteral("处理链不接受该校准"));
    });
    connect(txWindow_, &CalibrationWindow::applyRequested, this, [this](const ChannelCalibration& c) {
        // Reuses the summary the window already shows, since a plain apply has no new origin to
        // report.
        applyTransmit(c, txWindow_->summary()->text());
        txWindow_->showStatus(QStringLiteral("已应用"));
    });
    for (CalibrationWindow* w : {rxWindow_, txWindow_}) {
        // The side is chosen by window, so each window saves and loads its own default file.
        const Side side = w == rxWindow_ ? Side::Receive : Side::Transmit;
        connect(w, &CalibrationWindow::saveRequested, this, [w, side](const ChannelCalibration& c) {
            const std::string path = calibration_file::defaultPath(side);
            const std::string problem = calibration_file::save(path, c);
            w->showStatus(problem.empty() ? QStringLiteral("已保存：") + QString::fromStdString(path)
                                          : QStringLiteral("未保存：") + QString::fromStdString(problem));
        });
        connect(w, &CalibrationWindow::loadRequested, this, [this, w, side] {
            const std::string path = calibration_file::defaultPath(side);
            const calibration_file::Loaded loaded = calibration_file::load(path, carrierHz_());
            if (!loaded.ok) {
                w->showStatus(QStringLiteral("未载入：") + QString::fromStdString(loaded.error));
                return;
            }
            w->showCalibration(loaded.calibration, summaryOf(loaded.calibration, QStringLiteral("载入")));
            // Sends the loaded calibration through the same apply handler as the window's button,
            // so receive goes to the runtime and transmit updates the gains.
            emit w->applyRequested(loaded.calibration);
        });
    }
    connect(txWindow_, &CalibrationWindow::measureRequested, this, [this] {
        // No frame is passed; the start then relies on the serial and the eight-channel flag
        // gathered by onFrame.
        if (runtime_)
            startTransmitCalibration(nullptr);
    });
}

ArrayCalibration::~ArrayCalibration() = default;

void ArrayCalibration::loadTransmitCalibration()
{
    const std::string path = calibration_file::defaultPath(calibration_file::Side::Transmit);
    const calibration_file::Loaded loaded = calibration_file::load(path, carrierHz_());
    if (!loaded.ok) {
        std::cout << "发射校准未载入：" << loaded.error << std::endl;
        return;
    }
    applyTransmit(loaded.calibration, summaryOf(loaded.calibration, QStringLiteral("载入")));
    std::cout << "已载入发射校准：" << path << std::endl;
}

void ArrayCalibration::applyTransmit(const ChannelCalibration& calibration, const QString& summary)
{
    txGains_ = calibration.gains();
    txWindow_->showCalibration(calibration, summary);
    // Re-steers at the current angle so new gains take effect at once.
    applySteering(steeringDeg_());
}

void ArrayCalibration::applySteering(double azimuthDeg)
{
    // While the sequence runs, the transmitter must keep its one-channel-at-a-time factors;
    // steering factors would spoil the measurement.
    if (!runtime_ || sequence_.active())
        return;
    runtime_->setTransmitFactors(transmitChannelWeights(azimuthDeg, runtime_->angle().spacing, txGains_));
}

void ArrayCalibration::showReceiveCalibration()
{
    if (!runtime_)
        return;
    const std::optional<ChannelCalibration> applied = runtime_->receiveCalibration();
    if (applied)
        rxWindow_->showCalibration(*applied, summaryOf(*applied, QStringLiteral("测量")));
}

bool ArrayCalibration::startTransmitCalibration(const RadarFramePtr& newestArrayFrame)
{
    if (!runtime_)
        return false;
    // Only frames after this moment count: the newest seen is the origin.
    const std::uint64_t serial = std::max(newestArrayFrame ? newestArrayFrame->serial : 0, lastSerial_);
    // Example: a measure request before any frame with all array channels has arrived fails here,
    // and the sequence is not started.
    if (!newestArrayFrame && !sawArrayFrame_) {
        const QString problem = QStringLiteral("发射校准需要八个接收通道的数据：请先在板卡上发送并接收");
        std::cerr << problem.toStdString() << std::endl;
        txWindow_->showStatus(problem);
        return false;
    }
    // The sequence starts before its factors are read, so the runtime gets the first channel's
    // factors.
    sequence_.start(serial);
    runtime_->setTransmitFactors(sequence_.factors());
    const QString line = QStringLiteral("发射校准：发射通道 0 单独发射，在接收通道 0 测量直达波");
    std::cout << line.toStdString() << std::endl;
    txWindow_->showStatus(line);
    return true;
}

void ArrayCalibration::onFrame(const RadarFrame& frame)
{
    // Updated even when no sequence runs, so a later start without a frame still has an origin
    // serial.
    lastSerial_ = std::max(lastSerial_, frame.serial);
    sawArrayFrame_ = sawArrayFrame_ || frame.arrayChannels == NUM_CHANNELS;
    if (sequence_.active()) {
        // NextChannel means the sequence has moved to another channel, so the runtime must get its
        // new factors.
        switch (sequence_.onFrame(frame, carrierHz_(), std::chrono::system_clock::now())) {
        case TransmitCalibrationSequence::Progress::Waiting:
            break;
        case TransmitCalibrationSequence::Progress::NextChannel: {
            runtime_->setTransmitFactors(sequence_.factors());
            const QString line = QStringLiteral("发射校准：发射通道 %1 单独发射").arg(sequence_.step());
            std::cout << line.toStdString() << std::endl;
            txWindow_->showStatus(line);
            break;
        }
        case TransmitCalibrationSequence::Progress::Done:
            finishTransmitCalibration(true);
            break;
        case TransmitCalibrationSequence::Progress::Failed:
            finishTransmitCalibration(false);
            break;
        }
    }
    // The residual a later block shows after the receive calibration.
    if (rxWindow_->isVisible() && runtime_ && frame.arrayChannels == NUM_CHANNELS && !frame.directPath.empty()) {
        // The residual is computed from the runtime's current receive calibration and this frame's
        // direct path.
        const std::optional<ChannelCalibration> applied = runtime_->receiveCalibration();
        if (applied)
            rxWindow_->showResidual(residualAfterCorrection(*applied, frame.directPath));
    }
}

void ArrayCalibration::finishTransmitCalibration(bool ok)
{
    // On failure the sequence's own problem text is reported, and steering is requested again with
    // the gains held before.
    if (!ok) {
        const QString problem = QString::fromStdString(sequence_.problem());
        std::cerr << problem.toStdString() << std::endl;
        txWindow_->showStatus(problem);
        applySteering(steeringDeg_());
        emit transmitCalibrationFinished(false);
        return;
    }
    const ChannelCalibration& measured = sequence_.result();
    std::cout << "发射校准完成：直达波信噪比 " << sequence_.details().snrDb << " dB" << std::endl;
    for (int c = 0; c < NUM_CHANNELS; ++c)
        std::cout << "发射通道 " << c << "：增益 " << measured.gainDb[static_cast<std::size_t>(c)] << " dB，相位 "
                  << measured.phaseDeg[static_cast<std::size_t>(c)] << "°" << std::endl;
    const std::string path = calibration_file::defaultPath(calibration_file::Side::Transmit);
    // A failed save is only logged; the measured calibration is still applied below.
    const std::string problem = calibration_file::save(path, measured);
    if (problem.empty())
        std::cout << "发射校准已保存：" << path << std::endl;
    else
        std::cerr << "发射校准未保存：" << problem << std::endl;
    applyTransmit(measured, summaryOf(measured, QStringLiteral("测量")));
    txWindow_->showStatus(QStringLiteral("发射校准完成，已应用"));
    // Emitted last, after the gains and window are updated, so a listener sees the new state.
    emit transmitCalibrationFinished(true);
}
