/*
 * Reads the CFAR widgets and the centre frequency into a CfarConfig and passes it to the apply
 * callback on every change. The method box and the spin boxes call apply directly. The probability
 * field goes through takeProbability, which checks the range before storing pfa_. apply validates
 * the whole configuration and drops an invalid one with a line on standard error.
 */
#include "detection_settings.h"

#include "ui_mainwindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <iostream>

DetectionSettings::DetectionSettings(Ui_MainWindow* ui, Apply apply, QObject* parent)
    : QObject(parent), ui(ui), apply_(std::move(apply))
{
    // The probability reacts to editingFinished rather than to each keystroke, so partial input
    // such as "1e-" is not judged.
    connect(ui->cfarMethod, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { this->apply(); });
    connect(ui->cfarPfa, &QLineEdit::editingFinished, this, [this] { takeProbability(); });
    for (QSpinBox* box : {ui->cfarGuardRange, ui->cfarGuardDoppler, ui->cfarTrainRange, ui->cfarTrainDoppler,
                          ui->spinBox_freq})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { this->apply(); });
}

CfarConfig DetectionSettings::current() const
{
    // The order must match the items of cfarMethod; an index outside 0..3 (-1 for an empty box)
    // falls back to cell averaging.
    static const cfar::Method methods[] = {cfar::Method::CellAveraging, cfar::Method::GreatestOf,
                                           cfar::Method::SmallestOf, cfar::Method::OrderedStatistic};
    CfarConfig config;
    const int index = ui->cfarMethod->currentIndex();
    config.method = methods[index >= 0 && index < 4 ? index : 0];
    config.pfa = pfa_;
    config.guardRange = ui->cfarGuardRange->value();
    config.guardDoppler = ui->cfarGuardDoppler->value();
    config.trainRange = ui->cfarTrainRange->value();
    config.trainDoppler = ui->cfarTrainDoppler->value();
    // The box holds MHz, e.g. 3000 becomes 3e9 Hz.
    config.carrierHz = ui->spinBox_freq->value() * 1e6;
    return config;
}

void DetectionSettings::takeProbability()
{
    bool ok = false;
    const double value = ui->cfarPfa->text().trimmed().toDouble(&ok);
    // The negated test also refuses NaN, because every comparison with NaN is false; "0.5" or "0"
    // is refused, and the field is reset to pfa_ with up to 6 significant digits.
    if (!ok || !(value > 0.0 && value < 0.5)) {
        std::cerr << "[ERROR] 虚警概率无效: " << ui->cfarPfa->text().toStdString() << std::endl;
        ui->cfarPfa->setText(QString::number(pfa_, 'g', 6));
        return;
    }
    pfa_ = value;
    apply();
}

void DetectionSettings::apply()
{
    const CfarConfig config = current();
    const std::string problem = validateCfarConfig(config);
    // The runtime keeps its previous configuration when this one is refused.
    if (!problem.empty()) {
        std::cerr << "[ERROR] 检测参数无效: " << problem << std::endl;
        return;
    }
    apply_(config);
}
