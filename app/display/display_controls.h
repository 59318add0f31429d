#pragma once
// The operator's row of display choices, built into a container of the
// window and wired to the plot manager: 单元格 / 物理单位 axes, the colour
// scale of each view (自动, 保持, 手动), 冻结, max/min hold with a reset,
// and the number of maps "RD图" averages. Only wiring: what each choice does
// is the plot manager's.
//
// Object names, for tests and style sheets: comboBox_axisUnits,
// comboBox_scaleView, comboBox_scaleMode, doubleSpinBox_dynamicRange,
// doubleSpinBox_scaleMin, doubleSpinBox_scaleMax, pushButton_freeze,
// comboBox_hold, pushButton_holdReset, spinBox_average.

#include <QObject>

class PlotManager;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QWidget;

class DisplayControls : public QObject {
public:
    DisplayControls(QWidget* container, PlotManager* manager);
    // Removes the row from the container.
    ~DisplayControls() override;

private:
    void showScaleOf(int view);
    void applyScale();

    PlotManager* manager;
    QWidget* bar;
    QComboBox* units;
    QComboBox* scaleView;
    QComboBox* scaleMode;
    QDoubleSpinBox* dynamicRange;
    QDoubleSpinBox* scaleMin;
    QDoubleSpinBox* scaleMax;
    QPushButton* freeze;
    QComboBox* hold;
    QPushButton* holdReset;
    QSpinBox* average;
};
