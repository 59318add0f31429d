// The operator's display choices on the plot manager: axis units, colour
// scale modes, freeze, max/min hold and map averaging.
#include "axis_ticker.h"
#include "display_page_set.h"
#include "plot_manager.h"
#include "rd_axes.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QtCharts/QChartView>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// 128 range bins by 256 Doppler rows, with a 4096-sample excerpt.
constexpr int kRanges = 128;
constexpr int kRows = 256;
constexpr int kPoints = 4096;

// Range-major, as the maps are stored: cell(40, 200) = 40 × 256 + 200 = 10440.
std::size_t cell(int range, int row) { return static_cast<std::size_t>(range * kRows + row); }

// A frame of flat maps (dB floor, echo magnitudes) with one peak in each.
RadarFramePtr makeFrame(std::uint64_t serial, double floorDb, double peakDb, const std::string& source = "dev0",
                        int channel = 0, double carrierHz = 2600e6)
{
    // Floors are floorDb for the map, 2 for the raw echo and 4 for the compressed echo. The peaks
    // are the map at (40, 200), and raw 1000 and compressed 8000 at (10, 20). The colour-range
    // cases below are read off these numbers.
    auto f = std::make_shared<RadarFrame>();
    f->serial = serial;
    f->source = source;
    f->channel = channel;
    f->carrierHz = carrierHz;
    f->excerpt.assign(kPoints, {0.0f, 0.0f});
    f->views.rdMapDb.assign(kRanges * kRows, floorDb);
    f->views.rawEcho.assign(kRanges * kRows, 2.0);
    f->views.compressedEcho.assign(kRanges * kRows, 4.0);
    f->views.rdMapDb[cell(40, 200)] = peakDb;
    f->views.rawEcho[cell(10, 20)] = 1000.0;
    f->views.compressedEcho[cell(10, 20)] = 8000.0;
    return f;
}


struct Pages : DisplayPageSet {
    // Gives the plot manager a controls container; ControlsReachTheManager finds its control row
    // there.
    Pages() { pages.controls = new QWidget(&root); }
};

class OperatorDisplayTest : public ::testing::Test {
protected:
    // Called again by tests that run a table of cases, each on fresh pages.
    void SetUp() override
    {
        // The old manager goes first, so it never outlives the page widgets it was handed.
        manager.reset();
        pages = std::make_unique<Pages>();
        manager = std::make_unique<PlotManager>(pages->pages);
        manager->initializePlots();
        // Tab 2 is the detection page with the map views; tests that read the receive plots switch
        // to tab 1 first.
        pages->tabs->setCurrentIndex(2);
    }

    // One plot-timer tick after the window handed over frame.
    void show(RadarFramePtr frame)
    {
        // setFrame hands the frame over and updatePlots draws; the freeze test shows the two are
        // separate steps.
        manager->setFrame(std::move(frame));
        manager->updatePlots();
    }

    // View 0 is the range-Doppler map in dB, and views 1 and 2 are the echo magnitudes.
    QCPRange colourRange(int view) const { return manager->rdView(view).colorScale->dataRange(); }
    // The drawn value of a map cell, after any averaging.
    double rdCell(int range, int row) const { return manager->rdView(0).colorMap->data()->cell(range, row); }

    std::unique_ptr<Pages> pages;
    std::unique_ptr<PlotManager> manager;
};

TEST(RdAxes, CellsAndPhysicalCoordinatesMapBothWays)
{
    using namespace rd_axes;
    // About 4.8794 m per range bin.
    const double metresPerBin = 299792458.0 / (2.0 * 30.72e6);
    struct Case {
        double carrierHz;
        double row;
        double velocity;  // of that row
    };
    // Row 0 is 128 rows below zero, which is -3750 Hz. At 1300 MHz each row is worth twice the
    // speed it is at 2600 MHz.
    const Case cases[] = {
        {2600e6, 128.0, 0.0},
        {2600e6, 129.0, 7500.0 / 256.0 * 299792458.0 / (2.0 * 2600e6)},
        {2600e6, 0.0, -3750.0 * 299792458.0 / (2.0 * 2600e6)},
        {1300e6, 255.0, 127.0 * 7500.0 / 256.0 * 299792458.0 / (2.0 * 1300e6)},
        // No carrier yet: the default one.
        {0.0, 129.0, 7500.0 / 256.0 * 299792458.0 / (2.0 * 2600e6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.carrierHz);
        EXPECT_NEAR(velocityOfRow(c.row, c.carrierHz), c.velocity, 1e-9);
        // Each mapping is checked both ways, so the inverse has to undo the forward to 1e-9.
        EXPECT_NEAR(rowOfVelocity(c.velocity, c.carrierHz), c.row, 1e-9);
        const AxisMapping physical = dopplerAxis(AxisUnits::Physical, c.carrierHz);
        EXPECT_NEAR(physical.coordinateOf(c.row), c.velocity, 1e-9);
        EXPECT_NEAR(physical.cellOf(c.velocity), c.row, 1e-9);
        // In Cells units the coordinate is the row itself, whatever the carrier.
        EXPECT_DOUBLE_EQ(dopplerAxis(AxisUnits::Cells, c.carrierHz).coordinateOf(c.row), c.row);
    }
    // 62.5 checks that fractional bins convert linearly too.
    for (double bin : {0.0, 1.0, 62.5, 127.0}) {
        EXPECT_NEAR(rangeOfBin(bin), bin * metresPerBin, 1e-9);
        EXPECT_NEAR(binOfRange(bin * metresPerBin), bin, 1e-12);
        EXPECT_NEAR(rangeAxis(AxisUnits::Physical).coordinateOf(bin), bin * metresPerBin, 1e-9);
        EXPECT_DOUBLE_EQ(rangeAxis(AxisUnits::Cells).coordinateOf(bin), bin);
    }
}

TEST_F(OperatorDisplayTest, AxesSayWhatTheyHoldInBothUnitModes)
{
    const double carrierHz = 1300e6;
    const double metresPerBin = 299792458.0 / (2.0 * 30.72e6);
    // About 3.378 m/s per row at 1300 MHz.
    const double mpsPerRow = 7500.0 / 256.0 * 299792458.0 / (2.0 * carrierHz);
    struct Case {
        rd_axes::AxisUnits units;
        int view;
        const char* xLabel;
        const char* yLabel;
        QCPRange x;  // what the axis ends read, in its units
        QCPRange y;
    };
    using rd_axes::AxisUnits;
    // Only the map's y axis (view 0) turns into velocity; the echo views keep pulse numbers on y
    // in both modes. The x range runs from the first to the last cell, which is 0 to 127 bins or 0
    // to about 619.7 m.
    const Case cases[] = {
        {AxisUnits::Physical, 0, "距离 (m)", "径向速度 (m/s)", {0, 127 * metresPerBin}, {-128 * mpsPerRow, 127 * mpsPerRow}},
        {AxisUnits::Physical, 1, "距离 (m)", "脉冲序号", {0, 127 * metresPerBin}, {0, 255}},
        {AxisUnits::Physical, 2, "距离 (m)", "脉冲序号", {0, 127 * metresPerBin}, {0, 255}},
        {AxisUnits::Cells, 0, "距离单元", "多普勒单元", {0, 127}, {0, 255}},
        {AxisUnits::Cells, 1, "距离单元", "脉冲序号", {0, 127}, {0, 255}},
        {AxisUnits::Cells, 2, "距离单元", "脉冲序号", {0, 127}, {0, 255}},
    };
    EXPECT_EQ(manager->axisUnits(), AxisUnits::Physical) << "physical units by default";
    pages->root.resize(800, 600);
    // The root is shown at a size so that the axes lay out and produce ticks.
    pages->root.show();
    show(makeFrame(1, -100, -20, "dev0", 0, carrierHz));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xLabel) + " " + c.yLabel + " view " + std::to_string(c.view));
        // Units are switched on an already drawn frame, so relabelling and remapping must not wait
        // for a new frame.
        manager->setAxisUnits(c.units);
        QCustomPlot* plot = manager->rdView(c.view).plot;
        plot->replot();
        for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
            const bool isX = axis == plot->xAxis;
            EXPECT_EQ(axis->label().toStdString(), isX ? c.xLabel : c.yLabel);
            // Every axis, in both modes, has to carry a MappedAxisTicker, whose mapping turns axis
            // positions in cells into the shown unit.
            auto* ticker = dynamic_cast<MappedAxisTicker*>(axis->ticker().data());
            ASSERT_NE(ticker, nullptr);
            const QCPRange expected = isX ? c.x : c.y;
            EXPECT_NEAR(ticker->mapping().coordinateOf(axis->range().lower), expected.lower, 1e-6);
            EXPECT_NEAR(ticker->mapping().coordinateOf(axis->range().upper), expected.upper, 1e-6);
            // Every tick reads the coordinate of where it stands, and the
            // ticks stand at equal, round steps of it.
            const QVector<double> ticks = axis->tickVector();
            const QVector<QString> labels = axis->tickVectorLabels();
            ASSERT_GE(ticks.size(), 3);
            std::vector<double> read;
            for (int i = 0; i < ticks.size(); ++i) {
                bool ok = false;
                // Labels are parsed in the C locale, so each must use '.' and no group separators.
                read.push_back(QLocale::c().toDouble(labels[i], &ok));
                ASSERT_TRUE(ok) << labels[i].toStdString();
                // The tolerance grows with the size of the label value.
                EXPECT_NEAR(read.back(), ticker->mapping().coordinateOf(ticks[i]), 1e-6 * (1 + std::fabs(read.back())));
            }
            const double step = read[1] - read[0];
            for (std::size_t i = 1; i < read.size(); ++i)
                EXPECT_NEAR(read[i] - read[i - 1], step, 1e-6 * step);
            // A remainder near zero puts the first tick on a whole multiple of the step.
            EXPECT_NEAR(std::remainder(read[0], step), 0.0, 1e-6 * step);
        }
    }
}

TEST_F(OperatorDisplayTest, EachColourModeGivesItsRange)
{
    // Two frames of one source: a strong one, then a weaker one. Views: 0 the
    // map in dB (floor -100), 1 and 2 the echo magnitudes (floor 2 and 4).
    struct Case {
        const char* name;
        ColourSettings settings;
        int view;
        QCPRange first;
        QCPRange second;
    };
    // The 60 is the span in dB below the strongest value; the last two numbers are the bounds used
    // in Manual.
    const ColourSettings autoScale{ColourMode::Auto, 60.0, 0, 0};
    const ColourSettings hold{ColourMode::Hold, 60.0, 0, 0};
    const ColourSettings manual{ColourMode::Manual, 60.0, -90.0, -30.0};
    const ColourSettings manualEcho{ColourMode::Manual, 60.0, 5.0, 50.0};
    // Auto follows each frame: the top sits at the peak and the bottom 60 dB below, -20/-80 then
    // -40/-100. For echoes that is a factor of 1000 in amplitude: 1000 to 1, then 500 to 0.5. Hold
    // keeps the strong frame's range through the weaker one: 120 dB down from the peak on the map,
    // floor to peak on the echoes. Manual ignores the data.
    const Case cases[] = {
        {"自动 RD图", autoScale, 0, {-80, -20}, {-100, -40}},
        {"保持 RD图", hold, 0, {-140, -20}, {-140, -20}},
        {"手动 RD图", manual, 0, {-90, -30}, {-90, -30}},
        // Echo magnitudes: 60 dB below the strongest in amplitude.
        {"自动 step1", autoScale, 1, {1, 1000}, {0.5, 500}},
        {"保持 step1", hold, 1, {2, 1000}, {2, 1000}},
        {"手动 step2", manualEcho, 2, {5, 50}, {5, 50}},
        {"保持 step2", hold, 2, {4, 8000}, {4, 8000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh pages and a fresh manager for each case, so held ranges do not carry over.
        SetUp();
        manager->setColourSettings(c.view, c.settings);
        show(makeFrame(1, -100, -20));
        EXPECT_NEAR(colourRange(c.view).lower, c.first.lower, 1e-9);
        EXPECT_NEAR(colourRange(c.view).upper, c.first.upper, 1e-9);
        auto weaker = makeFrame(2, -100, -40);
        // The frame is held as const; the cast lets the test halve the echo peaks to 500 and 4000
        // before handing it over.
        auto* w = const_cast<RadarFrame*>(weaker.get());
        w->views.rawEcho[cell(10, 20)] = 500.0;
        w->views.compressedEcho[cell(10, 20)] = 4000.0;
        show(weaker);
        EXPECT_NEAR(colourRange(c.view).lower, c.second.lower, 1e-9);
        EXPECT_NEAR(colourRange(c.view).upper, c.second.upper, 1e-9);
    }
}

TEST_F(OperatorDisplayTest, SwitchingTheSourceStartsHoldAfresh)
{
    // A strong live map, then a weak one: from a playback folder, another
    // channel, or the same device. Only the last keeps the old scale, under
    // which the weak map would be drawn dark; a fresh one ends at its top.
    struct Case {
        const char* source;
        int channel;
        double upper;
    };
    // Another source string or another channel counts as a new source; only dev0 channel 0 again
    // keeps the held top of 10 dB.
    const Case cases[] = {
        {"/data/recording-07", 0, -50.0},
        {"dev0", 3, -50.0},
        {"dev0", 0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " channel " + std::to_string(c.channel));
        SetUp();
        show(makeFrame(1, -90, 10.0, "dev0", 0));
        EXPECT_DOUBLE_EQ(colourRange(0).upper, 10.0);
        show(makeFrame(2, -150, -50.0, c.source, c.channel));
        EXPECT_DOUBLE_EQ(colourRange(0).upper, c.upper);
        // The width stays at 120 dB whether hold restarts or not; only the top moves.
        EXPECT_DOUBLE_EQ(colourRange(0).size(), 120.0);
        // The data is drawn as it is: the peak reads -50 even while the scale still tops out at
        // 10.
        EXPECT_DOUBLE_EQ(rdCell(40, 200), -50.0);
    }
}

TEST_F(OperatorDisplayTest, FreezeKeepsTheDrawnFrameAndUnfreezeShowsTheNewest)
{
    struct Case {
        int page;
        std::function<double()> drawn;  // what the page shows of a frame
    };
    // Page 2 reads the map peak, which is -serial dB; page 1 reads sample 7 of the receive plot,
    // which frame() sets to the serial.
    const Case cases[] = {
        {2, [this] { return rdCell(40, 200); }},
        {1, [this] { return manager->rxPlot()->graph(0)->data()->at(7)->value; }},
    };
    auto frame = [](std::uint64_t serial) {
        auto f = makeFrame(serial, -100, -static_cast<double>(serial));
        const_cast<RadarFrame*>(f.get())->excerpt[7] = {static_cast<float>(serial), 0.0f};
        return f;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        SetUp();
        pages->tabs->setCurrentIndex(c.page);
        // The comma operator draws frame 1 first and then reads what was drawn.
        const double shown1 = (show(frame(1)), c.drawn());
        manager->setFrozen(true);
        show(frame(2));
        show(frame(3));
        // While frozen, setFrame still replaces the current frame; only the drawing stands still.
        EXPECT_EQ(manager->frame().serial, 3u) << "frames go on arriving";
        EXPECT_EQ(c.drawn(), shown1);
        manager->setFrozen(false);
        // Unfreezing on its own draws nothing; this updatePlots draws frame 3 without a new
        // setFrame.
        manager->updatePlots();
        const double shown3 = c.drawn();
        EXPECT_NE(shown3, shown1);
        show(frame(3));
        EXPECT_EQ(c.drawn(), shown3) << "after unfreezing the newest frame is shown";
    }
}

TEST_F(OperatorDisplayTest, MaxAndMinHoldKeepTheExtremesOfTheExcerpts)
{
    // Excerpts whose sample 5 goes 1, 3, -2 and sample 9 goes -1, -3, 2.
    const float s5[] = {1.0f, 3.0f, -2.0f};
    const float s9[] = {-1.0f, -3.0f, 2.0f};
    auto frame = [&](int k) {
        auto f = makeFrame(static_cast<std::uint64_t>(k + 1), -100, -20);
        auto* w = const_cast<RadarFrame*>(f.get());
        for (int i = 0; i < kPoints; ++i)
            w->excerpt[static_cast<std::size_t>(i)] = std::polar(0.1f * (k + 1), 0.3f * i * (k + 1));
        w->excerpt[5] = {s5[k], 0.0f};
        w->excerpt[9] = {s9[k], 0.0f};
        return f;
    };
    // The spectra of the excerpts one by one, as drawn without hold.
    pages->tabs->setCurrentIndex(1);
    std::vector<std::vector<double> > spectra;
    for (int k = 0; k < 3; ++k) {
        show(frame(k));
        QCPColorMapData* data = manager->rxSpec().colorMap->data();
        std::vector<double> cells;
        for (int i = 0; i < data->keySize(); ++i)
            for (int j = 0; j < data->valueSize(); ++j)
                cells.push_back(data->cell(i, j));
        spectra.push_back(cells);
    }
    struct Case {
        HoldMode mode;
        double at5, at9;
        double (*pick)(double, double);
    };
    const Case cases[] = {
        {HoldMode::Max, 3.0, 2.0, [](double a, double b) { return std::max(a, b); }},
        {HoldMode::Min, -2.0, -3.0, [](double a, double b) { return std::min(a, b); }},
        {HoldMode::Off, -2.0, 2.0, [](double, double b) { return b; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        manager->setHoldMode(c.mode);
        // Resetting between modes clears the extremes kept from the previous case.
        manager->resetHold();
        for (int k = 0; k < 3; ++k)
            show(frame(k));
        QCPGraph* graph = manager->rxPlot()->graph(0);
        EXPECT_FLOAT_EQ(graph->data()->at(5)->value, c.at5);
        EXPECT_FLOAT_EQ(graph->data()->at(9)->value, c.at9);
        // The unheld spectra are folded cell by cell with the same pick, so hold has to act on
        // spectrum values, not on the excerpt before the transform.
        std::vector<double> expected = spectra[0];
        for (int k = 1; k < 3; ++k)
            for (std::size_t i = 0; i < expected.size(); ++i)
                expected[i] = c.pick(expected[i], spectra[static_cast<std::size_t>(k)][i]);
        QCPColorMapData* data = manager->rxSpec().colorMap->data();
        std::size_t at = 0, wrong = 0;
        for (int i = 0; i < data->keySize(); ++i)
            for (int j = 0; j < data->valueSize(); ++j)
                wrong += std::fabs(data->cell(i, j) - expected[at++]) > 1e-9;
        EXPECT_EQ(wrong, 0u);
    }
    // A reset forgets the held extremes: the next excerpt alone is drawn.
    manager->setHoldMode(HoldMode::Max);
    for (int k = 0; k < 3; ++k)
        show(frame(k));
    // After the reset only frame 0 counts, so sample 5 reads 1 rather than the held 3.
    manager->resetHold();
    show(frame(0));
    EXPECT_FLOAT_EQ(manager->rxPlot()->graph(0)->data()->at(5)->value, 1.0f);
}

TEST_F(OperatorDisplayTest, AveragingGivesTheMeanOfTheLastMapsInLinearPower)
{
    // Four maps whose cell (40, 200) is -10, -20, -30 and -13 dB.
    const double db[] = {-10.0, -20.0, -30.0, -13.0};
    // Powers are averaged in linear terms and converted back to dB. The last two maps, -30 and -13
    // dB, give 10 log10((0.001 + 0.0501) / 2) ≈ -15.92 dB.
    auto meanOfLast = [&](int n) {
        double sum = 0.0;
        for (int k = 4 - n; k < 4; ++k)
            sum += std::pow(10.0, db[k] / 10.0);
        return 10.0 * std::log10(sum / n);
    };
    // With n = 8 and only four frames, all four are averaged.
    for (int n : {1, 2, 3, 4, 8}) {
        SCOPED_TRACE(n);
        SetUp();
        manager->setAverageFrames(n);
        for (int k = 0; k < 4; ++k)
            show(makeFrame(static_cast<std::uint64_t>(k + 1), -60, db[k]));
        EXPECT_NEAR(rdCell(40, 200), meanOfLast(std::min(n, 4)), 1e-9);
        // Floor cells average equal values, so they stay at -60.
        EXPECT_NEAR(rdCell(3, 3), -60.0, 1e-9);
    }
    // Another source starts the average afresh.
    manager->setAverageFrames(4);
    show(makeFrame(1, -60, -10.0, "dev0"));
    // Serial 1 again, but from another source: the average restarts and holds only this frame's
    // -30 dB.
    show(makeFrame(1, -60, -30.0, "/data/recording-07"));
    EXPECT_NEAR(rdCell(40, 200), -30.0, 1e-9);
}

TEST_F(OperatorDisplayTest, ControlsReachTheManager)
{
    QWidget* bar = pages->pages.controls;
    // The controls are found by object name under pages.controls; these names are what tie the row
    // to the test.
    auto* units = bar->findChild<QComboBox*>("comboBox_axisUnits");
    auto* scaleView = bar->findChild<QComboBox*>("comboBox_scaleView");
    auto* scaleMode = bar->findChild<QComboBox*>("comboBox_scaleMode");
    auto* scaleMin = bar->findChild<QDoubleSpinBox*>("doubleSpinBox_scaleMin");
    auto* scaleMax = bar->findChild<QDoubleSpinBox*>("doubleSpinBox_scaleMax");
    auto* freeze = bar->findChild<QPushButton*>("pushButton_freeze");
    auto* hold = bar->findChild<QComboBox*>("comboBox_hold");
    auto* average = bar->findChild<QSpinBox*>("spinBox_average");
    for (QWidget* w : std::initializer_list<QWidget*>{units, scaleView, scaleMode, scaleMin, scaleMax, freeze, hold,
                                                      average})
        ASSERT_NE(w, nullptr);
    ASSERT_EQ(units->count(), 2);
    EXPECT_EQ(units->itemText(0), QStringLiteral("单元格"));
    EXPECT_EQ(units->itemText(1), QStringLiteral("物理单位"));
    // Index 1, physical units, is current by default, in line with axisUnits() being Physical.
    EXPECT_EQ(units->currentIndex(), 1);
    EXPECT_EQ(scaleMode->currentText(), QStringLiteral("保持"));
    EXPECT_EQ(freeze->text(), QStringLiteral("冻结"));
    EXPECT_TRUE(freeze->isCheckable());

    units->setCurrentIndex(0);
    EXPECT_EQ(manager->axisUnits(), rd_axes::AxisUnits::Cells);
    EXPECT_EQ(manager->rdView(0).plot->yAxis->label(), QStringLiteral("多普勒单元"));

    // 手动 on step2 leaves "RD图" on 保持; each view shows its own choice.
    scaleView->setCurrentIndex(2);
    scaleMode->setCurrentIndex(2);
    scaleMin->setValue(5.0);
    scaleMax->setValue(50.0);
    EXPECT_EQ(manager->colourSettings(2).mode, ColourMode::Manual);
    EXPECT_EQ(manager->colourSettings(2).manualLower, 5.0);
    EXPECT_EQ(manager->colourSettings(2).manualUpper, 50.0);
    EXPECT_EQ(manager->colourSettings(0).mode, ColourMode::Hold);
    scaleView->setCurrentIndex(0);
    EXPECT_EQ(scaleMode->currentText(), QStringLiteral("保持"));
    // Back on view 0, which is in Hold, the combo shows that view's own mode and the minimum box
    // is disabled.
    EXPECT_FALSE(scaleMin->isEnabled());

    freeze->click();
    EXPECT_TRUE(manager->frozen());
    // Hold combo index 2 is Min.
    hold->setCurrentIndex(2);
    EXPECT_EQ(manager->holdMode(), HoldMode::Min);
    average->setValue(5);
    EXPECT_EQ(manager->averageFrames(), 5);

    // The row goes with the manager; a new manager builds it afresh.
    manager.reset();
    // Destroying the manager removes the controls it built in the bar.
    EXPECT_EQ(bar->findChild<QComboBox*>("comboBox_axisUnits"), nullptr);
}

}  // namespace
