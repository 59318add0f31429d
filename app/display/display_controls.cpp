/*
 * Builds the display control bar and forwards its edits to the PlotManager: axis units, per-view
 * colour scale, freeze, hold mode and reset, and frame averaging. The colour-scale widgets edit
 * one view at a time. showScaleOf loads that view's settings into them with signals blocked, and
 * applyScale writes all of them back and reloads them. The bar goes into the container's layout,
 * which is created if missing, and is deleted with this object.
 */
#include "display_controls.h"

#include "plot_manager.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {
template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QComboBox* combo(QWidget* parent, const char* name, const QStringList& items)
{
    auto* box = named(new QComboBox(parent), name);
    box->addItems(items);
    return box;
}

QDoubleSpinBox* valueBox(QWidget* parent, const char* name, double lo, double hi, double value)
{
    auto* box = named(new QDoubleSpinBox(parent), name);
    box->setRange(lo, hi);
    // Every value box shows one decimal, so setting 12.34 shows and stores 12.3.
    box->setDecimals(1);
    box->setValue(value);
    return box;
}
}  // namespace

DisplayControls::DisplayControls(QWidget* container, PlotManager* manager) : manager(manager)
{
    bar = named(new QWidget(container), "displayControlsBar");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);

    units = combo(bar, "comboBox_axisUnits", {QStringLiteral("单元格"), QStringLiteral("物理单位")});
    // Index 0 means cells and index 1 physical units, the same mapping the units handler uses on
    // the way back.
    units->setCurrentIndex(manager->axisUnits() == rd_axes::AxisUnits::Cells ? 0 : 1);
    // The item index is passed straight to colourSettings and setColourSettings as the view
    // number.
    scaleView = combo(bar, "comboBox_scaleView", {QStringLiteral("RD图"), QStringLiteral("step1"), QStringLiteral("step2")});
    // The item order must follow ColourMode's enum order (Auto, Hold, Manual), since the index is
    // cast to it directly.
    scaleMode = combo(bar, "comboBox_scaleMode", {QStringLiteral("自动"), QStringLiteral("保持"), QStringLiteral("手动")});
    dynamicRange = valueBox(bar, "doubleSpinBox_dynamicRange", 1.0, 300.0, 60.0);
    dynamicRange->setSuffix(QStringLiteral(" dB"));
    scaleMin = valueBox(bar, "doubleSpinBox_scaleMin", -1e9, 1e9, 0.0);
    scaleMax = valueBox(bar, "doubleSpinBox_scaleMax", -1e9, 1e9, 0.0);
    freeze = named(new QPushButton(QStringLiteral("冻结"), bar), "pushButton_freeze");
    freeze->setCheckable(true);
    // The index is cast straight to HoldMode.
    hold = combo(bar, "comboBox_hold", {QStringLiteral("不保持"), QStringLiteral("最大保持"), QStringLiteral("最小保持")});
    holdReset = named(new QPushButton(QStringLiteral("重置保持"), bar), "pushButton_holdReset");
    average = named(new QSpinBox(bar), "spinBox_average");
    average->setRange(1, 100);
    average->setValue(manager->averageFrames());

    row->addWidget(units);
    row->addWidget(new QLabel(QStringLiteral("色标"), bar));
    row->addWidget(scaleView);
    row->addWidget(scaleMode);
    row->addWidget(new QLabel(QStringLiteral("动态范围"), bar));
    row->addWidget(dynamicRange);
    row->addWidget(new QLabel(QStringLiteral("最小值"), bar));
    row->addWidget(scaleMin);
    row->addWidget(new QLabel(QStringLiteral("最大值"), bar));
    row->addWidget(scaleMax);
    row->addWidget(freeze);
    row->addWidget(hold);
    row->addWidget(holdReset);
    row->addWidget(new QLabel(QStringLiteral("平均帧数"), bar));
    row->addWidget(average);
    row->addStretch();
    // A container without a layout gets a horizontal one, which it then owns, before the bar is
    // added.
    if (!container->layout())
        new QHBoxLayout(container);
    container->layout()->addWidget(bar);
    // Loads the first view's settings before any connection exists, so nothing is written back to
    // the manager.
    showScaleOf(0);

    // `this` is the context of every connection: gone with the manager that
    // owns it, so a control outliving it calls nothing.
    connect(units, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) {
        this->manager->setAxisUnits(i == 0 ? rd_axes::AxisUnits::Cells : rd_axes::AxisUnits::Physical);
    });
    connect(scaleView, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) { showScaleOf(i); });
    // A mode change and each of the three value boxes rebuild the full settings from the widgets.
    connect(scaleMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { applyScale(); });
    for (QDoubleSpinBox* box : {dynamicRange, scaleMin, scaleMax})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] { applyScale(); });
    connect(freeze, &QPushButton::toggled, this, [this](bool on) { this->manager->setFrozen(on); });
    connect(hold, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int i) { this->manager->setHoldMode(static_cast<HoldMode>(i)); });
    connect(holdReset, &QPushButton::clicked, this, [this] { this->manager->resetHold(); });
    connect(average, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this](int n) { this->manager->setAverageFrames(n); });
}

DisplayControls::~DisplayControls()
{
    // The bar is parented to the container, so deleting it here removes it and its child controls
    // from the container.
    delete bar;
}

void DisplayControls::showScaleOf(int view)
{
    const ColourSettings& s = manager->colourSettings(view);
    {
        // Signals are blocked so that loading a view's settings does not fire applyScale and write
        // a half-loaded mix back to the manager.
        const QSignalBlocker b1(scaleMode), b2(dynamicRange), b3(scaleMin), b4(scaleMax);
        scaleMode->setCurrentIndex(static_cast<int>(s.mode));
        dynamicRange->setValue(s.dynamicRangeDb);
        scaleMin->setValue(s.manualLower);
        scaleMax->setValue(s.manualUpper);
    }
    // Each mode enables only the boxes it uses: dynamic range for Auto, minimum and maximum for
    // Manual, none for Hold.
    dynamicRange->setEnabled(s.mode == ColourMode::Auto);
    scaleMin->setEnabled(s.mode == ColourMode::Manual);
    scaleMax->setEnabled(s.mode == ColourMode::Manual);
}

void DisplayControls::applyScale()
{
    ColourSettings s;
    s.mode = static_cast<ColourMode>(scaleMode->currentIndex());
    s.dynamicRangeDb = dynamicRange->value();
    s.manualLower = scaleMin->value();
    s.manualUpper = scaleMax->value();
    const int view = scaleView->currentIndex();
    manager->setColourSettings(view, s);
    // Reloading updates which boxes are enabled after a mode change.
    showScaleOf(view);
}
