#include "array_frame.h"
#include "display_page_set.h"
#include "plot_manager.h"
#include "polarPlots.h"

#include <QCoreApplication>
#include <QDir>
#include <QLayout>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPolarChart>
#include <QtCharts/QValueAxis>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

constexpr double kFs = 30.72e6;
constexpr int kPoints = 4096;

std::vector<std::complex<float> > tone(double hz, int n, double amplitude = 1.0)
{
    std::vector<std::complex<float> > x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = std::polar(static_cast<float>(amplitude),
                                                    static_cast<float>(2.0 * M_PI * hz * i / kFs));
    return x;
}

// Frequency (MHz) of the strongest value cell in one key column of a map.
double peakFrequency(QCPColorMap* map, int keyCell)
{
    QCPColorMapData* data = map->data();
    int best = 0;
    for (int j = 1; j < data->valueSize(); ++j)
        if (data->cell(keyCell, j) > data->cell(keyCell, best))
            best = j;
    double key = 0, value = 0;
    data->cellToCoord(keyCell, best, &key, &value);
    return value;
}

// What the window hands the manager: the transmit reference, and the newest
// frame, built up here and handed over as a fresh immutable copy.
struct Scene {
    std::vector<std::complex<float> > txRef;
    RadarFrame frame;

    void clearMaps()
    {
        frame.views.rawEcho.assign(128 * 256, 0.0);
        frame.views.compressedEcho.assign(128 * 256, 0.0);
        frame.views.rdMapDb.assign(128 * 256, 0.0);
        frame.detections.clear();
    }
    double& db(int range, int row) { return frame.views.rdMapDb[static_cast<std::size_t>(range * 256 + row)]; }
    double& raw(int range, int pulse) { return frame.views.rawEcho[static_cast<std::size_t>(range * 256 + pulse)]; }
    double& compressed(int range, int pulse)
    {
        return frame.views.compressedEcho[static_cast<std::size_t>(range * 256 + pulse)];
    }
};


// One set for the whole suite; tests drive the plot manager directly.
struct PageSet : DisplayPageSet {
    PageSet() : DisplayPageSet(true)
    {
        addTables();
        root.resize(800, 600);
    }
};

class PlotManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        set = new PageSet();
        manager = new PlotManager(set->pages);
        scene = Scene();
        scene.txRef.assign(kPoints, {0.0f, 0.0f});
        scene.frame.excerpt.assign(kPoints, {0.0f, 0.0f});
        scene.clearMaps();
        manager->initializePlots();
    }

    static void TearDownTestSuite()
    {
        delete manager;
        manager = nullptr;
        delete set;
        set = nullptr;
    }

    void showPage(int index) { set->tabs->setCurrentIndex(index); }
    // One plot-timer tick after the window handed over a new frame.
    static void tick()
    {
        manager->setTxReference(scene.txRef);
        manager->setFrame(std::make_shared<const RadarFrame>(scene.frame));
        manager->updatePlots();
    }
    // One plot-timer tick with no new frame since the last.
    static void idleTick()
    {
        manager->setTxReference(scene.txRef);
        manager->updatePlots();
    }

    static PageSet* set;
    static PlotManager* manager;
    static Scene scene;
};

PageSet* PlotManagerTest::set = nullptr;
PlotManager* PlotManagerTest::manager = nullptr;
Scene PlotManagerTest::scene;

TEST_F(PlotManagerTest, StartUpBuildsEveryViewInItsPlaceholder)
{
    const DisplayPages& ui = set->pages;
    struct Placement {
        QCustomPlot* plot;
        QWidget* page;
    };
    const Placement placements[] = {
        {manager->txPlot(), ui.txWave},         {manager->txSpec().plot, ui.txSpectrum},
        {manager->rxPlot(), ui.rxWave},         {manager->rxSpec().plot, ui.rxSpectrum},
        {manager->rdView(0).plot, ui.rdMap}, {manager->rdView(1).plot, ui.rawEcho},
        {manager->rdView(2).plot, ui.compressedEcho}, {manager->rdView(3).plot, ui.testPattern},
    };
    for (const Placement& p : placements) {
        ASSERT_NE(p.plot, nullptr) << p.page->objectName().toStdString();
        ASSERT_NE(p.page->layout(), nullptr);
        EXPECT_GE(p.page->layout()->indexOf(p.plot), 0) << p.page->objectName().toStdString();
        EXPECT_EQ(p.plot->interactions(), QCP::Interactions()) << "views are display-only";
    }
    for (QCustomPlot* plot : {manager->txPlot(), manager->rxPlot()}) {
        EXPECT_EQ(plot->graphCount(), 1);
        EXPECT_EQ(plot->xAxis->label(), "Time");
        EXPECT_EQ(plot->yAxis->label(), "Amplitude");
    }
    for (const SpectrogramView* view : {&manager->txSpec(), &manager->rxSpec(), &manager->rdView(0),
                                        &manager->rdView(1), &manager->rdView(2)}) {
        ASSERT_NE(view->colorMap, nullptr);
        ASSERT_NE(view->colorScale, nullptr);
        EXPECT_EQ(view->colorMap->colorScale(), view->colorScale);
    }
    // The test pattern waits for its page: no 2048 x 2048 map until the
    // step3 view is shown, then it replaces the view's own map.
    EXPECT_FALSE(manager->hasTestPattern());
    EXPECT_NE(qobject_cast<QCPColorMap*>(manager->rdView(3).plot->plottable(0))->data()->keySize(), 2048);
    set->root.show();
    showPage(2);
    QCoreApplication::processEvents();
    ASSERT_TRUE(manager->hasTestPattern());
    ASSERT_EQ(manager->rdView(3).plot->plottableCount(), 1);
    auto* pattern = qobject_cast<QCPColorMap*>(manager->rdView(3).plot->plottable(0));
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->data()->keySize(), 2048);
    EXPECT_EQ(pattern->data()->valueSize(), 2048);
    set->root.hide();
    showPage(0);

    ASSERT_EQ(manager->rxTimeAxis().size(), kPoints);
    EXPECT_EQ(manager->rxTimeAxis().first(), 1.0);
    EXPECT_EQ(manager->rxTimeAxis().last(), 4096.0);

    // Both beam charts: polar, a tick every 10 degrees with hatched shades,
    // dB from -40 at the centre to 0 at the rim. The transmit one shows the
    // unsteered array at once, the receive one waits for a detection.
    for (QtCharts::QChartView* view : {ui.txBeam, ui.rxBeam}) {
        auto* chart = qobject_cast<QtCharts::QPolarChart*>(view->chart());
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->title(), QStringLiteral("水平方位波束图"));
        auto angular = chart->axes(QtCharts::QPolarChart::PolarOrientationAngular);
        auto radial = chart->axes(QtCharts::QPolarChart::PolarOrientationRadial);
        ASSERT_EQ(angular.size(), 1);
        ASSERT_EQ(radial.size(), 1);
        auto* a = qobject_cast<QtCharts::QValueAxis*>(angular[0]);
        auto* r = qobject_cast<QtCharts::QValueAxis*>(radial[0]);
        ASSERT_TRUE(a && r);
        EXPECT_EQ(a->tickCount(), 37);
        EXPECT_EQ(a->max() - a->min(), 360.0);
        EXPECT_TRUE(a->shadesVisible());
        EXPECT_EQ(a->shadesBrush().style(), Qt::BDiagPattern);
        EXPECT_EQ(r->min(), -40.0);
        EXPECT_EQ(r->max(), 0.0);
    }
    EXPECT_NEAR(azimuthBeamPeakDeg(ui.txBeam), 0.0, 1e-9);
    EXPECT_TRUE(std::isnan(azimuthBeamPeakDeg(ui.rxBeam)));
}

// The receive page's beam chart is the spatial spectrum of the frame's
// strongest detection, or of the detection in the row selected in "目标"
// (that row of every later frame); its peak is where physics puts the
// target. A frame without detections leaves it as it was.
TEST_F(PlotManagerTest, ReceiveBeamPeaksAtTheStrongestOrSelectedDetection)
{
    array_frame::Builder build(11);
    QTableWidget* table = set->pages.targets;
    const auto rxPeak = [&] { return azimuthBeamPeakDeg(set->pages.rxBeam); };
    const auto show = [&](const RadarFramePtr& frame, int page) {
        showPage(page);
        manager->setFrame(frame);
        manager->updatePlots();
    };

    const RadarFramePtr first = build.make({{20.0, 30.0}, {-35.0, 25.0}});
    show(first, 1);
    EXPECT_NEAR(rxPeak(), 20.0, 1.0);
    show(first, 2);  // the table lists the frame
    ASSERT_EQ(table->rowCount(), 2);
    table->selectRow(1);
    EXPECT_NEAR(rxPeak(), -35.0, 1.0) << "the selection redraws at once";

    // Row 1 of the next frame is another target.
    show(build.make({{-10.0, 30.0}, {45.0, 28.0}, {5.0, 20.0}}), 1);
    EXPECT_NEAR(rxPeak(), 45.0, 1.0);
    table->clearSelection();
    EXPECT_NEAR(rxPeak(), -10.0, 1.0);

    show(build.make({}), 1);
    EXPECT_NEAR(rxPeak(), -10.0, 1.0) << "a frame without detections keeps the last spectrum";
    EXPECT_EQ(manager->receiveBeam().detection(), 0);

    // A selected row beyond the frame's detections: the frame's own spectrum.
    show(build.make({{60.0, 30.0}, {-20.0, 25.0}}), 2);
    table->selectRow(1);
    show(build.make({{-50.0, 30.0}}), 1);
    EXPECT_NEAR(rxPeak(), -50.0, 1.0);
    table->clearSelection();
    showPage(0);
}

TEST_F(PlotManagerTest, TransmitBeamPeaksAtTheSteeringAngle)
{
    for (double angle : {-45.0, -12.0, 0.0, 20.0, 30.0, 64.0}) {
        manager->setTransmitSteering(angle);
        EXPECT_NEAR(azimuthBeamPeakDeg(set->pages.txBeam), angle, 1.0) << angle;
    }
    manager->setTransmitSteering(0.0);
}

TEST_F(PlotManagerTest, TransmitPageIsFlatBeforeAnyTransmission)
{
    scene.txRef.assign(kPoints, {0.0f, 0.0f});
    showPage(0);
    tick();
    QCPGraph* graph = manager->txPlot()->graph(0);
    ASSERT_EQ(graph->dataCount(), kPoints);
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        ASSERT_EQ(it->value, 0.0);
    EXPECT_EQ(manager->txPlot()->xAxis->range(), QCPRange(0, 4096));
}

TEST_F(PlotManagerTest, TransmitPageShowsTheReferenceAndItsSpectrum)
{
    // A +5 MHz burst over the first 256 samples, then silence, as after a
    // transmission start.
    std::vector<std::complex<float> > ref = tone(5e6, 256, 0.8);
    ref.resize(kPoints, {0.0f, 0.0f});
    scene.txRef = ref;
    showPage(0);
    tick();

    QCPGraph* graph = manager->txPlot()->graph(0);
    ASSERT_EQ(graph->dataCount(), kPoints);
    for (int j = 0; j < kPoints; ++j) {
        ASSERT_EQ(graph->data()->at(j)->key, j);
        ASSERT_FLOAT_EQ(graph->data()->at(j)->value, ref[static_cast<std::size_t>(j)].real()) << j;
    }
    // The value axis follows the burst's amplitude.
    EXPECT_NEAR(manager->txPlot()->yAxis->range().upper, 0.8, 0.01);
    EXPECT_NEAR(manager->txPlot()->yAxis->range().lower, -0.8, 0.01);

    QCPColorMap* spectrum = manager->txSpec().colorMap;
    ASSERT_EQ(spectrum->data()->keySize(), 253);
    ASSERT_EQ(spectrum->data()->valueSize(), 64);
    EXPECT_NEAR(peakFrequency(spectrum, 4), 5.0, 0.48);  // a frame inside the burst
    // The time axis runs to the last sample, in microseconds.
    EXPECT_NEAR(spectrum->data()->keyRange().upper, 4095 / 30.72, 1e-9);
}

TEST_F(PlotManagerTest, ReceivePageShowsTheNewestExcerptAndItsSpectrum)
{
    scene.frame.excerpt = tone(-7e6, kPoints, 0.5);
    showPage(1);
    tick();

    QCPGraph* graph = manager->rxPlot()->graph(0);
    ASSERT_EQ(graph->dataCount(), kPoints);
    EXPECT_EQ(graph->data()->at(0)->key, 1.0);
    EXPECT_EQ(graph->data()->at(kPoints - 1)->key, 4096.0);
    EXPECT_FLOAT_EQ(graph->data()->at(100)->value, scene.frame.excerpt[100].real());
    EXPECT_NEAR(peakFrequency(manager->rxSpec().colorMap, 120), -7.0, 0.48);
}

TEST_F(PlotManagerTest, DetectionPageScalesTheMapToTheTop120Decibels)
{
    scene.clearMaps();
    for (int r = 0; r < 128; ++r)
        for (int d = 0; d < 256; ++d) {
            scene.db(r, d) = -60.0 + 0.25 * ((r * 7 + d * 3) % 97);
            scene.raw(r, d) = 0.01 * r;
            scene.compressed(r, d) = 0.5 * d;
        }
    scene.db(40, 200) = 17.5;  // one strong target
    // Start from freshly sized maps, whatever earlier ticks recorded.
    for (int k = 0; k < 3; ++k)
        manager->rdView(k).colorMap->data()->setSize(1, 1);
    showPage(2);
    tick();

    const SpectrogramView& rd = manager->rdView(0);
    const QCPRange range = rd.colorScale->dataRange();
    EXPECT_DOUBLE_EQ(range.upper, 17.5);
    EXPECT_DOUBLE_EQ(range.size(), 120.0);
    EXPECT_EQ(rd.colorMap->dataRange(), range);
    EXPECT_EQ(rd.colorMap->data()->cell(40, 200), 17.5);
    // Range bins across, Doppler bins up.
    EXPECT_EQ(rd.plot->xAxis->range(), QCPRange(0, 127));
    EXPECT_EQ(rd.plot->yAxis->range(), QCPRange(0, 255));

    // The echo views scale to their own data (the map was resized, so its
    // bounds restarted from 0).
    EXPECT_DOUBLE_EQ(manager->rdView(1).colorScale->dataRange().upper, 1.27);
    EXPECT_DOUBLE_EQ(manager->rdView(2).colorScale->dataRange().upper, 127.5);
    EXPECT_DOUBLE_EQ(manager->rdView(1).colorMap->data()->cell(100, 0), 1.0);

    // A weaker map at the same size keeps the top seen so far.
    scene.db(40, 200) = -10.0;
    tick();
    EXPECT_DOUBLE_EQ(rd.colorScale->dataRange().upper, 17.5);
    EXPECT_DOUBLE_EQ(rd.colorScale->dataRange().size(), 120.0);
}

struct Refreshed {
    bool tx, rx, rd;
};

TEST_F(PlotManagerTest, TickRefreshesOnlyTheVisiblePage)
{
    // Marks every live view stale, gives every page new data, runs one tick
    // on the given page and reports which views were refreshed.
    int round = 0;
    auto tickOn = [&](int page) {
        ++round;
        scene.txRef = tone(1e6 * round, kPoints);
        scene.frame.excerpt = tone(-1e6 * round, kPoints);
        scene.clearMaps();
        scene.db(0, 0) = round;

        manager->txPlot()->graph(0)->data()->clear();
        manager->rxPlot()->graph(0)->data()->clear();
        manager->txSpec().colorMap->data()->setSize(1, 1);
        manager->rxSpec().colorMap->data()->setSize(1, 1);
        for (int k = 0; k < 3; ++k)
            manager->rdView(k).colorMap->data()->setSize(1, 1);
        showPage(page);
        PlotManagerTest::tick();
        const bool rdRefreshed = manager->rdView(0).colorMap->data()->keySize() == 128;
        EXPECT_EQ(manager->rdView(1).colorMap->data()->keySize() == 128, rdRefreshed) << page;
        EXPECT_EQ(manager->rdView(2).colorMap->data()->keySize() == 128, rdRefreshed) << page;
        EXPECT_EQ(manager->txPlot()->graph(0)->dataCount() > 0, manager->txSpec().colorMap->data()->keySize() > 1)
            << page;
        EXPECT_EQ(manager->rxPlot()->graph(0)->dataCount() > 0, manager->rxSpec().colorMap->data()->keySize() > 1)
            << page;
        return Refreshed{manager->txPlot()->graph(0)->dataCount() > 0, manager->rxPlot()->graph(0)->dataCount() > 0,
                         rdRefreshed};
    };

    struct Case {
        int page;
        Refreshed expected;
    };
    QVector<Case> cases = {{0, {true, false, false}}, {1, {false, true, false}}, {2, {false, false, true}}};
    // The parameter page and every page after it cost nothing.
    ASSERT_GT(set->tabs->count(), 3);
    for (int page = 3; page < set->tabs->count(); ++page)
        cases.append(Case{page, {false, false, false}});
    for (const Case& c : cases) {
        const Refreshed r = tickOn(c.page);
        EXPECT_EQ(r.tx, c.expected.tx) << "page " << c.page;
        EXPECT_EQ(r.rx, c.expected.rx) << "page " << c.page;
        EXPECT_EQ(r.rd, c.expected.rd) << "page " << c.page;
    }
}

// Ticks between two frames leave the picture alone; a new frame is drawn at
// the next tick of its page even when it holds the same numbers (frames are
// never changed once made, so a new one is the only way data changes), and
// a transmit reference is drawn again only when its samples changed.
TEST_F(PlotManagerTest, TickRedrawsExactlyWhenThePageDataChanged)
{
    struct Case {
        const char* name;
        int page;
        std::function<void()> change;  // then one tick
        bool redraw;
    };
    const Case cases[] = {
        {"same reference handed over again", 0, [] { idleTick(); }, false},
        {"reference sample changed", 0, [] { scene.txRef[4000] = {0.25f, 0.0f}; idleTick(); }, true},
        {"reference replaced", 0, [] { scene.txRef = tone(2e6, kPoints); idleTick(); }, true},
        {"no new frame", 1, [] { idleTick(); }, false},
        {"new frame", 1, [] { tick(); }, true},
        {"new frame with the same numbers", 1, [] { tick(); }, true},
        {"no new frame", 2, [] { idleTick(); }, false},
        {"new frame with another map", 2, [] { scene.db(3, 4) -= 1.0; tick(); }, true},
    };
    scene.txRef = tone(1e6, kPoints);
    scene.frame.excerpt = tone(-2e6, kPoints);
    scene.clearMaps();
    scene.db(3, 4) = 50.0;

    // The views of each page, as a probe of whether a tick drew them: the
    // probe is cleared before the tick and refilled only by a redraw.
    auto clearProbe = [](int page) {
        if (page == 0)
            manager->txPlot()->graph(0)->data()->clear();
        else if (page == 1)
            manager->rxPlot()->graph(0)->data()->clear();
        else
            manager->rdView(1).colorMap->data()->setSize(1, 1);
    };
    auto redrawn = [](int page) {
        if (page == 0)
            return manager->txPlot()->graph(0)->dataCount() > 0;
        if (page == 1)
            return manager->rxPlot()->graph(0)->dataCount() > 0;
        return manager->rdView(1).colorMap->data()->keySize() == 128;
    };
    for (const Case& c : cases) {
        showPage(c.page);
        tick();  // draw whatever is pending
        clearProbe(c.page);
        c.change();
        EXPECT_EQ(redrawn(c.page), c.redraw) << c.name;
    }
}

// The markers on "RD图" and the "目标" table come from the frame the map is
// drawn from, never from an older one.
TEST_F(PlotManagerTest, MarkersAndTableFollowTheFrameOfTheMap)
{
    auto detection = [](int range, int row, double snr, double azimuth = NAN) {
        Detection d;
        d.hasAzimuth = !std::isnan(azimuth);
        d.azimuth_deg = d.hasAzimuth ? azimuth : 0.0;
        d.rangeBin = range;
        d.dopplerRow = row;
        d.rangeBinRefined = range + 0.25;
        d.dopplerRowRefined = row - 0.25;
        d.range_m = (range + 0.25) * 4.8794;
        d.velocity_mps = -12.5 * range;
        d.power_db = -30.0 - range;
        d.snr_db = snr;
        return d;
    };
    struct Case {
        std::vector<Detection> detections;
        std::vector<double> snrOrder;  // the table's rows, top down
        QStringList azimuths;          // likewise
    };
    const Case cases[] = {
        {{detection(37, 160, 21.0)}, {21.0}, {QStringLiteral("—")}},
        {{detection(10, 20, 12.0, -41.26), detection(90, 200, 30.5, 29.96), detection(50, 128, 18.0, 0.0)},
         {30.5, 18.0, 12.0},
         {QStringLiteral("30.0"), QStringLiteral("0.0"), QStringLiteral("-41.3")}},
        {{}, {}, {}},
    };
    showPage(2);
    for (const Case& c : cases) {
        scene.clearMaps();
        scene.frame.detections = c.detections;
        tick();
        QCPGraph* markers = manager->detectionMarkers();
        ASSERT_NE(markers, nullptr);
        ASSERT_EQ(markers->dataCount(), static_cast<int>(c.detections.size()));
        for (const Detection& d : c.detections) {
            bool found = false;
            for (auto it = markers->data()->constBegin(); it != markers->data()->constEnd(); ++it)
                found = found || (it->key == d.rangeBinRefined && it->value == d.dopplerRowRefined);
            EXPECT_TRUE(found) << "no marker at range bin " << d.rangeBinRefined;
        }
        QTableWidget* table = set->pages.targets;
        ASSERT_EQ(table->rowCount(), static_cast<int>(c.snrOrder.size()));
        ASSERT_EQ(table->columnCount(), 6);
        EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("距离 (m)"));
        EXPECT_EQ(table->horizontalHeaderItem(4)->text(), QStringLiteral("信噪比 (dB)"));
        EXPECT_EQ(table->horizontalHeaderItem(5)->text(), QStringLiteral("方位角 (°)"));
        for (int row = 0; row < table->rowCount(); ++row) {
            EXPECT_EQ(table->item(row, 0)->text(), QString::number(row + 1));
            EXPECT_DOUBLE_EQ(table->item(row, 4)->text().toDouble(), c.snrOrder[static_cast<std::size_t>(row)]);
            EXPECT_EQ(table->item(row, 5)->text(), c.azimuths[row]) << "row " << row;
        }
        if (!c.detections.empty() && c.detections.size() == 1) {
            EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("181.8"));  // (37 + 0.25) x 4.8794 m
            EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("-462.50"));
        }
    }
}

// Confirmed tracks are filled squares with their identifier, coasting ones
// hollow, both with their trails; tentative ones only in the table. All from
// the frame the map is drawn from.
TEST_F(PlotManagerTest, TracksAreDrawnAndListedFromTheFrameOfTheMap)
{
    auto track = [](std::uint64_t id, TrackStatus status, double range_m, double velocity) {
        Track t;
        t.id = id;
        t.status = status;
        t.range_m = range_m;
        t.velocity_mps = velocity;
        t.range_rate_mps = -velocity;
        t.age = static_cast<int>(id) + 3;
        t.snr_db = 20.0;
        for (int k = 3; k >= 0; --k)
            t.history.push_back({range_m + k * 2.0, velocity, false, 0.0});
        return t;
    };
    const double c = 299792458.0;
    showPage(2);
    scene.clearMaps();
    scene.frame.carrierHz = 2600e6;
    scene.frame.tracks = {track(3, TrackStatus::Confirmed, 37 * c / (2 * 30.72e6), 937.5 * c / (2 * 2600e6)),
                          track(5, TrackStatus::Coasting, 60 * c / (2 * 30.72e6), 0.0),
                          track(7, TrackStatus::Tentative, 90 * c / (2 * 30.72e6), -20.0)};
    tick();
    TrackOverlay* overlay = manager->trackOverlay();
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(overlay->confirmed()->dataCount(), 1);
    EXPECT_NEAR(overlay->confirmed()->data()->at(0)->key, 37.0, 1e-9);   // range bin
    EXPECT_NEAR(overlay->confirmed()->data()->at(0)->value, 160.0, 1e-9);  // Doppler row
    ASSERT_EQ(overlay->coasting()->dataCount(), 1);
    EXPECT_NEAR(overlay->coasting()->data()->at(0)->value, 128.0, 1e-9);
    ASSERT_EQ(overlay->labelCount(), 2);
    EXPECT_EQ(overlay->label(0)->text(), QStringLiteral("3"));
    EXPECT_EQ(overlay->label(1)->text(), QStringLiteral("5"));
    EXPECT_EQ(overlay->trail(0)->dataCount(), 4);

    QTableWidget* table = set->pages.tracks;
    ASSERT_EQ(table->rowCount(), 3);
    ASSERT_EQ(table->columnCount(), 7);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("批号"));
    EXPECT_EQ(table->horizontalHeaderItem(6)->text(), QStringLiteral("持续帧数"));
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("3"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("确认"));
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("外推"));
    EXPECT_EQ(table->item(2, 1)->text(), QStringLiteral("暂定"));
    EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("--"));  // no azimuth yet

    // The next frame without tracks clears the overlay.
    scene.frame.tracks.clear();
    tick();
    EXPECT_EQ(overlay->confirmed()->dataCount(), 0);
    EXPECT_EQ(overlay->labelCount(), 0);
    EXPECT_FALSE(overlay->label(0)->visible());
    EXPECT_EQ(table->rowCount(), 0);
}

}  // namespace
