#pragma once
// The receive or transmit calibration window: per channel the gain (dB) and
// phase (deg) measured, the residual left after correcting a later block
// with it, and buttons to apply, save and load. It only shows and asks; the
// main window measures, applies, saves and loads.
//
// Threads: GUI thread only.

#include "calibration.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

class CalibrationWindow : public QWidget {
    Q_OBJECT
public:
    enum class Side { Receive, Transmit };

    // A top-level window ("接收校准" or "发射校准"), object name
    // "rxCalibrationWindow" or "txCalibrationWindow".
    explicit CalibrationWindow(Side side, QWidget* parent = nullptr);

    Side side() const { return side_; }
    // The calibration shown, with a line saying where it came from.
    void showCalibration(const ChannelCalibration& calibration, const QString& summary);
    bool hasCalibration() const { return hasCalibration_; }
    const ChannelCalibration& calibration() const { return calibration_; }
    // The residual columns and their RMS; a residual with an error shows it.
    void showResidual(const CalibrationResidual& residual);
    // A line of progress or of a problem, under the table.
    void showStatus(const QString& text);

    QTableWidget* table() const { return table_; }
    QLabel* summary() const { return summary_; }
    QLabel* status() const { return status_; }

signals:
    void measureRequested();
    void applyRequested(const ChannelCalibration& calibration);
    void saveRequested(const ChannelCalibration& calibration);
    void loadRequested();

private:
    Side side_;
    QTableWidget* table_;
    QLabel* summary_;
    QLabel* residual_;
    QLabel* status_;
    ChannelCalibration calibration_ = ChannelCalibration::identity();
    bool hasCalibration_ = false;
};
