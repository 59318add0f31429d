#pragma once
// The calibration windows and the transmit calibration's run, for the main
// window: it owns the two windows ("接收校准", "发射校准"), steps the transmit
// channels one at a time through the runtime while frames come in, keeps
// the transmit channels' measured gains (loaded at start-up, used by the
// steering), and shows the receive calibration's residual on every
// eight-channel frame while its window is open.
//
// Threads: GUI thread only.

#include "array_model.h"
#include "calibration.h"
#include "radar_frame.h"
#include "transmit_calibration_run.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

class CalibrationWindow;
class QWidget;
class Runtime;

class ArrayCalibration : public QObject {
    Q_OBJECT
public:
    // `carrierHz` gives the frequency box's centre frequency, `steeringDeg`
    // the transmit steering angle; neither is owned.
    ArrayCalibration(QWidget* window, Runtime* runtime, std::function<double()> carrierHz,
                     std::function<double()> steeringDeg);
    ~ArrayCalibration() override;

    CalibrationWindow* receiveWindow() const { return rxWindow_; }
    CalibrationWindow* transmitWindow() const { return txWindow_; }

    // Reads the saved transmit calibration; one console line either way.
    void loadTransmitCalibration();
    // The transmit channels' gains in force (all 1 without a calibration).
    const array_model::Weights& transmitGains() const { return txGains_; }
    // The factors the transmitter gets for a steering angle: after the
    // transmit calibration, or channel by channel while it runs.
    void applySteering(double azimuthDeg);

    // After the receive calibration was measured: the window shows it.
    void showReceiveCalibration();
    // Starts the transmit calibration from the newest frame (its serial);
    // false (and a line saying why) without an eight-channel frame.
    bool startTransmitCalibration(const RadarFramePtr& newestArrayFrame);
    bool transmitCalibrationRunning() const { return sequence_.active(); }

    void onFrame(const RadarFrame& frame);

signals:
    void transmitCalibrationFinished(bool ok);

private:
    void finishTransmitCalibration(bool ok);
    void applyTransmit(const ChannelCalibration& calibration, const QString& summary);

    QWidget* window_;
    Runtime* runtime_;
    std::function<double()> carrierHz_;
    std::function<double()> steeringDeg_;
    CalibrationWindow* rxWindow_;
    CalibrationWindow* txWindow_;
    TransmitCalibrationSequence sequence_;
    array_model::Weights txGains_;
    std::uint64_t lastSerial_ = 0;
    bool sawArrayFrame_ = false;
};
