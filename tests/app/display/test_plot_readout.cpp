#include "display_page_set.h"
#include "plot_manager.h"
#include "wait_until.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QtCharts/QChartView>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

constexpr double kMetresPerBin = 299792458.0 / (2.0 * 30.72e6);
double velocityOfRow(double row, double carrierHz)
{
    return (row - 128) * 7500.0 / 256.0 * 299792458.0 / (2.0 * carrierHz);
}

// A frame whose every map cell holds its own value, with detections at
// known cells (strongest SNR not first in the list, so rows and indices
// differ) and one confirmed track.
RadarFramePtr knownFrame(double offsetDb, double carrierHz = 2600e6)
{
    auto frame = std::make_shared<RadarFrame>();
    frame->carrierHz = carrierHz;
    frame->excerpt.assign(4096, {0.0f, 0.0f});
    for (int i = 0; i < 4096; ++i)
        frame->excerpt[static_cast<std::size_t>(i)] = {static_cast<float>(i) / 4096.0f, 0.0f};
    RangeDopplerViews& v = frame->views;
    v.rdMapDb.resize(128 * 256);
    v.rawEcho.resize(128 * 256);
    v.compressedEcho.resize(128 * 256);
    for (int bin = 0; bin < 128; ++bin)
        for (int row = 0; row < 256; ++row) {
            const std::size_t k = static_cast<std::size_t>(bin * 256 + row);
            v.rdMapDb[k] = offsetDb - bin - row / 1000.0;
            v.rawEcho[k] = 1000.0 * bin + row;
            v.compressedEcho[k] = 2000.0 * bin + row;
        }
    struct Spot {
        double bin, row, snr;
    };
    for (const Spot& s : {Spot{20, 100, 12}, Spot{60, 180, 30}, Spot{100, 140, 20}}) {
        Detection d;
        d.rangeBin = static_cast<int>(s.bin);
        d.dopplerRow = static_cast<int>(s.row);
        d.rangeBinRefined = s.bin + offsetDb / 100.0;
        d.dopplerRowRefined = s.row;
        d.range_m = d.rangeBinRefined * kMetresPerBin;
        d.velocity_mps = velocityOfRow(s.row, carrierHz);
        d.snr_db = s.snr;
        frame->detections.push_back(d);
    }
    Track t;
    t.id = 7;
    t.status = TrackStatus::Confirmed;
    t.range_m = (30 + offsetDb / 100.0) * kMetresPerBin;
    t.velocity_mps = velocityOfRow(150, carrierHz);
    frame->tracks.push_back(t);
    return frame;
}


// Each placeholder big enough for a plot to lay out.
struct PageSet : DisplayPageSet {
    PageSet()
    {
        addTables();
        for (QWidget* w : {pages.txWave, pages.txSpectrum, pages.rxWave, pages.rxSpectrum, pages.rdMap, pages.rawEcho,
                           pages.compressedEcho})
            w->resize(640, 480);
        pages.targets->move(0, 500);
        pages.targets->resize(640, 200);
        tabs->resize(700, 800);
        root.resize(700, 800);
    }
};

class PlotReadoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set = std::make_unique<PageSet>();
        manager = std::make_unique<PlotManager>(set->pages);
        manager->initializePlots();
        set->root.show();
    }

    void TearDown() override
    {
        manager.reset();
        set.reset();
    }

    // The frame drawn by a tick of the plot timer on `page`.
    void draw(const RadarFramePtr& frame, int page = 2)
    {
        set->tabs->setCurrentIndex(page);
        manager->setFrame(frame);
        manager->setTxReference(frame->excerpt);
        manager->updatePlots();
        ASSERT_TRUE(waitUntil([&] { return rd()->isVisible() || page != 2; }));
    }

    QCustomPlot* rd() const { return manager->rdView(0).plot; }
    // Lays the plot out and gives the pixel of an axis point.
    static QPoint pixelOf(QCustomPlot* plot, double key, double value)
    {
        plot->replot();
        return QPoint(static_cast<int>(std::lround(plot->xAxis->coordToPixel(key))),
                      static_cast<int>(std::lround(plot->yAxis->coordToPixel(value))));
    }
    static void moveTo(QCustomPlot* plot, const QPoint& pixel)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(pixel), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &move);
    }
    static QLabel* label(QCustomPlot* plot, const char* name)
    {
        return plot->findChild<QLabel*>(QString::fromLatin1(name));
    }
    // The label's text, or empty while it is hidden.
    static QString shown(QLabel* label) { return label && label->isVisible() ? label->text() : QString(); }

    std::unique_ptr<PageSet> set;
    std::unique_ptr<PlotManager> manager;
};

TEST_F(PlotReadoutTest, RdMapReadsRangeVelocityDecibelsAndTheCellUnderTheCursor)
{
    const RadarFramePtr frame = knownFrame(0.0, 5800e6);
    draw(frame);
    QLabel* readout = label(rd(), "cursorReadout");
    ASSERT_NE(readout, nullptr);
    // The axes end on the outer cells' centres: those are read from inside.
    struct Case {
        double key, value;
        int bin, row;
    };
    // The axes' units change the ticks, not what the cursor reads.
    for (rd_axes::AxisUnits units : {rd_axes::AxisUnits::Physical, rd_axes::AxisUnits::Cells}) {
        for (const Case& c : {Case{0.3, 0.3, 0, 0}, Case{0.3, 128, 0, 128}, Case{37, 201, 37, 201},
                              Case{126.8, 254.8, 127, 255}, Case{64.2, 16.8, 64, 17}}) {
            manager->setAxisUnits(units);
            moveTo(rd(), pixelOf(rd(), c.key, c.value));
            RdReading expected;
            expected.cell = {c.bin, c.row};
            expected.range_m = c.bin * kMetresPerBin;
            expected.velocity_mps = velocityOfRow(c.row, 5800e6);
            expected.db = -c.bin - c.row / 1000.0;
            EXPECT_EQ(shown(readout), rdReadoutText(expected))
                << c.bin << ", " << c.row << (units == rd_axes::AxisUnits::Cells ? " in cells" : " in metres");
            // What the map shows in that cell is what the label reads.
            EXPECT_DOUBLE_EQ(manager->rdView(0).colorMap->data()->cell(c.bin, c.row), expected.db);
        }
    }
    // Off the axes (the colour scale, the margin) the label goes away.
    moveTo(rd(), QPoint(rd()->width() - 3, 3));
    EXPECT_EQ(shown(readout), QString());
    moveTo(rd(), pixelOf(rd(), 10, 10));
    EXPECT_FALSE(shown(readout).isEmpty());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(rd(), &leave);
    EXPECT_EQ(shown(readout), QString());
}

TEST_F(PlotReadoutTest, EveryOtherPlotReadsTheValueUnderTheCursorInItsUnits)
{
    const RadarFramePtr frame = knownFrame(0.0);
    struct Case {
        const char* name;
        int page;
        std::function<QCustomPlot*()> plot;
        double key, value;
        // The text expected at the axis point the pixel stands for.
        std::function<QString(double key, double value)> expected;
    };
    // The waveforms read the nearest sample (several share a pixel); the
    // transmit one counts from 0, the receive one from 1. The echo views
    // read their magnitude cells.
    const Case cases[] = {
        {"tx waveform", 0, [&] { return manager->txPlot(); }, 1000.3, 0.0,
         [](double key, double) {
             const long n = std::lround(key);
             return waveformReadoutText(static_cast<int>(n), n / 4096.0);
         }},
        {"rx waveform", 1, [&] { return manager->rxPlot(); }, 1000.3, 0.0,
         [](double key, double) {
             const long n = std::lround(key);
             return waveformReadoutText(static_cast<int>(n), (n - 1) / 4096.0);
         }},
        {"raw echo", 2, [&] { return manager->rdView(1).plot; }, 12, 34,
         [](double, double) { return echoReadoutText(12, 34, 12034.0); }},
        {"compressed echo", 2, [&] { return manager->rdView(2).plot; }, 99, 250,
         [](double, double) { return echoReadoutText(99, 250, 198250.0); }},
    };
    for (const Case& c : cases) {
        draw(frame, c.page);
        QCustomPlot* plot = c.plot();
        ASSERT_TRUE(waitUntil([&] { return plot->isVisible(); })) << c.name;
        const QPoint pixel = pixelOf(plot, c.key, c.value);
        moveTo(plot, pixel);
        EXPECT_EQ(shown(label(plot, "cursorReadout")),
                  c.expected(plot->xAxis->pixelToCoord(pixel.x()), plot->yAxis->pixelToCoord(pixel.y())))
            << c.name;
        EXPECT_EQ(manager->readoutOf(plot)->label(), label(plot, "cursorReadout")) << c.name;
    }
    // The spectra read their cell in dB at the point's time and frequency.
    for (int page : {0, 1}) {
        draw(frame, page);
        const SpectrogramView& view = page == 0 ? manager->txSpec() : manager->rxSpec();
        QCPColorMapData* data = view.colorMap->data();
        double key = 0, value = 0;
        data->cellToCoord(data->keySize() / 3, data->valueSize() / 4, &key, &value);
        const QPoint pixel = pixelOf(view.plot, key, value);
        moveTo(view.plot, pixel);
        const double atKey = view.plot->xAxis->pixelToCoord(pixel.x());
        const double atValue = view.plot->yAxis->pixelToCoord(pixel.y());
        int i = 0, j = 0;
        data->coordToCell(atKey, atValue, &i, &j);
        EXPECT_EQ(shown(label(view.plot, "cursorReadout")), spectrumReadoutText(atKey, atValue, data->cell(i, j)))
            << "page " << page;
        EXPECT_TRUE(shown(label(view.plot, "cursorReadout")).contains(QStringLiteral("MHz")));
    }
}

TEST_F(PlotReadoutTest, ClicksPlaceTwoMarkersAndTheirDifferenceAndEscClearsThem)
{
    draw(knownFrame(0.0));
    QLabel* text = label(rd(), "markerReadout");
    ASSERT_NE(text, nullptr);
    RdMarkers* markers = manager->rdMarkers();
    auto graphKeys = [&] {
        QVector<QPointF> points;
        for (auto it = markers->markerGraph()->data()->constBegin(); it != markers->markerGraph()->data()->constEnd();
             ++it)
            points.append(QPointF(it->key, it->value));
        return points;
    };

    QTest::mouseClick(rd(), Qt::LeftButton, Qt::NoModifier, pixelOf(rd(), 10, 128));
    EXPECT_EQ(graphKeys(), QVector<QPointF>({QPointF(10, 128)}));
    EXPECT_TRUE(shown(text).contains(QStringLiteral("距离单元 10")));
    EXPECT_FALSE(shown(text).contains(QStringLiteral("Δ")));

    // The second marker is read from a newer frame: each keeps the values
    // of the frame it was placed on.
    draw(knownFrame(5.0));
    QTest::mouseClick(rd(), Qt::LeftButton, Qt::NoModifier, pixelOf(rd(), 30, 192));
    EXPECT_EQ(graphKeys(), QVector<QPointF>({QPointF(10, 128), QPointF(30, 192)}));
    const QString delta = shown(text);
    EXPECT_TRUE(delta.contains(QStringLiteral("Δ距离 %1 m").arg(20 * kMetresPerBin, 0, 'f', 1))) << delta.toStdString();
    EXPECT_TRUE(delta.contains(QStringLiteral("Δ速度 %1 m/s").arg(velocityOfRow(192, 2600e6), 0, 'f', 2)))
        << delta.toStdString();
    // (5 - 30 - 0.192) - (0 - 10 - 0.128)
    EXPECT_TRUE(delta.contains(QStringLiteral("ΔdB -15.1 dB"))) << delta.toStdString();

    QTest::mouseClick(rd(), Qt::LeftButton, Qt::NoModifier, pixelOf(rd(), 90, 40));
    EXPECT_EQ(graphKeys(), QVector<QPointF>({QPointF(90, 40)}));
    EXPECT_FALSE(shown(text).contains(QStringLiteral("Δ")));
    QTest::mouseClick(rd(), Qt::LeftButton, Qt::NoModifier, pixelOf(rd(), 91, 41));
    EXPECT_EQ(markers->markers().count(), 2);

    QTest::keyClick(rd(), Qt::Key_Escape);
    EXPECT_EQ(markers->markers().count(), 0);
    EXPECT_TRUE(graphKeys().isEmpty());
    EXPECT_EQ(shown(text), QString());

    // A click off the axes places nothing.
    QTest::mouseClick(rd(), Qt::LeftButton, Qt::NoModifier, QPoint(rd()->width() - 3, 3));
    EXPECT_EQ(markers->markers().count(), 0);
}

TEST_F(PlotReadoutTest, TableRowAndDetectionMarkerHighlightEachOther)
{
    draw(knownFrame(0.0));
    QTableWidget* table = set->pages.targets;
    QCPGraph* ring = manager->rdMarkers()->highlight();
    auto ringAt = [&]() -> QPointF {
        if (ring->data()->size() != 1)
            return QPointF(-1, -1);
        return QPointF(ring->data()->constBegin()->key, ring->data()->constBegin()->value);
    };
    EXPECT_EQ(ring->data()->size(), 0) << "no row selected, no ring";

    // Rows go strongest SNR first: (60, 180), (100, 140), (20, 100).
    struct Case {
        int row;
        QPointF cell;
    };
    for (const Case& c : {Case{0, {60, 180}}, Case{2, {20, 100}}, Case{1, {100, 140}}}) {
        table->selectRow(c.row);
        EXPECT_EQ(ringAt(), c.cell) << "row " << c.row;
    }
    table->clearSelection();
    EXPECT_EQ(ring->data()->size(), 0);

    // Hovering a detection's marker selects its row (and so rings it);
    // moving off every marker keeps the selection.
    for (const Case& c : {Case{2, {20, 100}}, Case{0, {60, 180}}}) {
        moveTo(rd(), pixelOf(rd(), c.cell.x(), c.cell.y()) + QPoint(3, -2));
        EXPECT_EQ(table->currentRow(), c.row);
        EXPECT_EQ(manager->detectionTable()->selectedRow(), c.row);
        EXPECT_EQ(ringAt(), c.cell);
    }
    moveTo(rd(), pixelOf(rd(), 5, 5));
    EXPECT_EQ(manager->detectionTable()->selectedRow(), 0);
    EXPECT_EQ(manager->rdMarkers()->detectionAt(pixelOf(rd(), 5, 5)), -1);
}

TEST_F(PlotReadoutTest, OverlaysAndReadoutComeFromTheFrameTheMapIsDrawnFrom)
{
    const RadarFramePtr first = knownFrame(0.0);
    const RadarFramePtr second = knownFrame(40.0, 5800e6);
    draw(first);
    set->pages.targets->selectRow(0);
    auto keysOf = [](QCPGraph* graph) {
        QVector<double> keys;
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
            keys.append(it->key);
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    // Everything on "RD图" and the readout against the frame `f`: the map's
    // cells, the detections' circles, the ring of the selected row, the
    // tracks, the table's first row and the cursor's reading.
    auto expectAllFrom = [&](const RadarFramePtr& f, const char* what) {
        EXPECT_EQ(manager->drawnRdFrame(), f) << what;
        EXPECT_DOUBLE_EQ(manager->rdView(0).colorMap->data()->cell(3, 4), f->views.rdMapDb[3 * 256 + 4]) << what;
        QVector<double> detectionKeys;
        for (const Detection& d : f->detections)
            detectionKeys.append(d.rangeBinRefined);
        std::sort(detectionKeys.begin(), detectionKeys.end());
        EXPECT_EQ(keysOf(manager->detectionMarkers()), detectionKeys) << what;
        EXPECT_EQ(keysOf(manager->rdMarkers()->highlight()), QVector<double>({f->detections[1].rangeBinRefined}))
            << what;
        ASSERT_EQ(manager->trackOverlay()->confirmed()->data()->size(), 1) << what;
        EXPECT_NEAR(manager->trackOverlay()->confirmed()->data()->constBegin()->key,
                    f->tracks[0].range_m / kMetresPerBin, 1e-9)
            << what;
        EXPECT_EQ(set->pages.targets->item(0, 1)->text(), QString::number(f->detections[1].range_m, 'f', 1)) << what;
        moveTo(rd(), pixelOf(rd(), 3, 4));
        EXPECT_EQ(shown(label(rd(), "cursorReadout")), rdReadoutText(*readRdCell(*f, {3, 4}))) << what;
    };
    expectAllFrom(first, "first drawn");

    // A newer frame handed over but not yet drawn (the page is hidden):
    // the map and everything over it still show the first.
    set->tabs->setCurrentIndex(0);
    manager->setFrame(second);
    manager->updatePlots();
    set->tabs->setCurrentIndex(2);
    ASSERT_TRUE(waitUntil([&] { return rd()->isVisible(); }));
    expectAllFrom(first, "second handed over");

    manager->updatePlots();
    expectAllFrom(second, "second drawn");

    // Frozen, the map keeps the frame it shows, and so does everything over it.
    manager->setFrozen(true);
    manager->setFrame(knownFrame(80.0));
    manager->updatePlots();
    expectAllFrom(second, "frozen");
}

TEST_F(PlotReadoutTest, ReadoutReadsTheDecibelsTheMapShowsWhenItAverages)
{
    manager->setAverageFrames(2);
    manager->setFrame(knownFrame(0.0));
    const RadarFramePtr newest = knownFrame(10.0);
    draw(newest);
    const double shownDb = manager->rdView(0).colorMap->data()->cell(37, 201);
    const double frameDb = newest->views.rdMapDb[37 * 256 + 201];
    ASSERT_GT(std::fabs(shownDb - frameDb), 1.0) << "the map shows the mean of two maps 10 dB apart";
    moveTo(rd(), pixelOf(rd(), 37, 201));
    RdReading expected = *readRdCell(*newest, {37, 201});
    expected.db = shownDb;
    EXPECT_EQ(shown(label(rd(), "cursorReadout")), rdReadoutText(expected));
}

}  // namespace
