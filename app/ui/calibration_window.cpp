/*
 * Builds the calibration window: a table with one row per channel and columns for channel, gain,
 * phase and the two residuals, three labels, and a row of buttons. Measure and load only emit
 * their signals. Apply and save emit the stored calibration, but only once showCalibration has
 * stored one. showCalibration writes gain and phase and resets the residual cells and line.
 * showResidual then fills the residual columns and the RMS line, or shows only an error line.
 */
#include "calibration_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// kColumns comes last, so its value (5) is the column count that the table's constructor and the
// fill loop use.
enum Column { kChannel, kGain, kPhase, kResidualGain, kResidualPhase, kColumns };

// Gives fixed-point text, e.g. number(-1.234, 2) yields "-1.23".
QString number(double value, int decimals) { return QString::number(value, 'f', decimals); }

}  // namespace

CalibrationWindow::CalibrationWindow(Side side, QWidget* parent)
    : QWidget(parent, Qt::Window),
      side_(side),
      table_(new QTableWidget(NUM_CHANNELS, kColumns, this)),
      summary_(new QLabel(this)),
      residual_(new QLabel(this)),
      status_(new QLabel(this))
{
    const bool receive = side == Side::Receive;
    setObjectName(receive ? QStringLiteral("rxCalibrationWindow") : QStringLiteral("txCalibrationWindow"));
    setWindowTitle(receive ? QStringLiteral("接收校准") : QStringLiteral("发射校准"));
    table_->setObjectName(QStringLiteral("calibrationTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("通道"), QStringLiteral("增益 (dB)"), QStringLiteral("相位 (°)"),
                                       QStringLiteral("残差增益 (dB)"), QStringLiteral("残差相位 (°)")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Every cell gets an item here, so the later item(c, col) calls find one rather than null; the
    // channel column holds the row index and the others a dash.
    for (int c = 0; c < NUM_CHANNELS; ++c)
        for (int col = 0; col < kColumns; ++col)
            table_->setItem(c, col, new QTableWidgetItem(col == kChannel ? QString::number(c) : QStringLiteral("—")));
    summary_->setText(QStringLiteral("尚无校准"));
    residual_->setObjectName(QStringLiteral("calibrationResidual"));
    status_->setObjectName(QStringLiteral("calibrationStatus"));
    status_->setWordWrap(true);

    auto* measure = new QPushButton(QStringLiteral("测量"), this);
    auto* apply = new QPushButton(QStringLiteral("应用"), this);
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    auto* load = new QPushButton(QStringLiteral("载入"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    measure->setObjectName(QStringLiteral("calibrationMeasure"));
    apply->setObjectName(QStringLiteral("calibrationApply"));
    save->setObjectName(QStringLiteral("calibrationSave"));
    load->setObjectName(QStringLiteral("calibrationLoad"));
    connect(measure, &QPushButton::clicked, this, &CalibrationWindow::measureRequested);
    // Before showCalibration runs, calibration_ holds the identity and hasCalibration_ is false,
    // so these clicks emit nothing.
    connect(apply, &QPushButton::clicked, this, [this] {
        if (hasCalibration_)
            emit applyRequested(calibration_);
    });
    connect(save, &QPushButton::clicked, this, [this] {
        if (hasCalibration_)
            emit saveRequested(calibration_);
    });
    connect(load, &QPushButton::clicked, this, &CalibrationWindow::loadRequested);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {measure, apply, save, load, close})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(table_);
    layout->addWidget(residual_);
    layout->addWidget(status_);
    layout->addLayout(buttons);
    resize(620, 420);
}

void CalibrationWindow::showCalibration(const ChannelCalibration& calibration, const QString& summary)
{
    calibration_ = calibration;
    hasCalibration_ = true;
    summary_->setText(summary);
    for (int c = 0; c < NUM_CHANNELS; ++c) {
        // The channel index is cast for the per-channel arrays; rows and array entries share the
        // range 0..NUM_CHANNELS-1.
        table_->item(c, kGain)->setText(number(calibration.gainDb[static_cast<std::size_t>(c)], 2));
        table_->item(c, kPhase)->setText(number(calibration.phaseDeg[static_cast<std::size_t>(c)], 2));
        // Residuals measured against an earlier calibration no longer match this one, so the
        // columns go back to dashes and the RMS line is cleared below.
        table_->item(c, kResidualGain)->setText(QStringLiteral("—"));
        table_->item(c, kResidualPhase)->setText(QStringLiteral("—"));
    }
    residual_->clear();
}

void CalibrationWindow::showResidual(const CalibrationResidual& residual)
{
    // On error the residual cells keep what they held, and only the line below the table carries
    // the message.
    if (!residual.error.empty()) {
        residual_->setText(QStringLiteral("残差无法测量：") + QString::fromStdString(residual.error));
        return;
    }
    for (int c = 0; c < NUM_CHANNELS; ++c) {
        table_->item(c, kResidualGain)->setText(number(residual.gainDb[static_cast<std::size_t>(c)], 2));
        table_->item(c, kResidualPhase)->setText(number(residual.phaseDeg[static_cast<std::size_t>(c)], 2));
    }
    // The gain RMS is shown to 3 decimals and the phase RMS to 2.
    residual_->setText(QStringLiteral("校正后残差（均方根）：增益 %1 dB，相位 %2°")
                           .arg(number(residual.gainRmsDb, 3), number(residual.phaseRmsDeg, 2)));
}

void CalibrationWindow::showStatus(const QString& text)
{
    status_->setText(text);
}
