#pragma once
// The "检测参数" group on "参数设置" and the centre frequency of "频率": read
// into a detection configuration and handed to the runtime whenever one of
// them changes (the next frame uses it). A false-alarm probability that is
// not a number between 0 and 0.5 is refused: the field goes back to the value
// in force and a line on standard error says why. GUI thread only.

#include "cfar_detector.h"

#include <QObject>

#include <functional>

class Ui_MainWindow;

class DetectionSettings : public QObject {
    Q_OBJECT
public:
    using Apply = std::function<void(const CfarConfig&)>;
    DetectionSettings(Ui_MainWindow* ui, Apply apply, QObject* parent = nullptr);

    // What the widgets say now; the last valid probability where the field
    // holds none.
    CfarConfig current() const;
    // Hands current() on.
    void apply();

private:
    void takeProbability();

    Ui_MainWindow* ui;
    Apply apply_;
    double pfa_ = CfarConfig().pfa;
};
