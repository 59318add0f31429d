// The "态势" plan view in a page of its own, fed frames.
#include "qcustomplot.h"
#include "situation_view.h"
#include "view_image.h"
#include "wait_until.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Builds a track whose four history points run in from 30 m beyond the given range to that range,
// oldest first, all on one azimuth. The status defaults to Confirmed, so passing Coasting puts the
// track in the other graph.
Track confirmedAt(std::uint64_t id, double range_m, double azimuth_deg, TrackStatus status = TrackStatus::Confirmed)
{
    Track t;
    t.id = id;
    t.status = status;
    t.range_m = range_m;
    t.hasAzimuth = true;
    t.azimuth_deg = azimuth_deg;
    for (int k = 3; k >= 0; --k) {
        TrackPoint p;
        p.range_m = range_m + 10 * k;
        p.hasAzimuth = true;
        p.azimuth_deg = azimuth_deg;
        t.history.push_back(p);
    }
    return t;
}

TEST(SituationView, DrawsDetectionsAndLabelledTracksAndHidesWhatLeft)
{
    QWidget page;
    page.resize(600, 400);
    SituationView view(&page);
    page.show();

    RadarFrame first;
    Detection d;
    d.range_m = 200;
    d.hasAzimuth = true;
    d.azimuth_deg = -30;
    // The value-initialised detection is expected to be left out, which is why only one detection
    // point is checked below.
    first.detections = {d, Detection{}};
    first.tracks = {confirmedAt(5, 250, 10), confirmedAt(9, 400, -45, TrackStatus::Coasting)};
    view.show(first);
    ASSERT_EQ(view.detections()->dataCount(), 1);
    // The across-range position is range times the sine of azimuth: 200 m at -30° gives 200 × -0.5
    // = -100 m.
    EXPECT_NEAR(view.detections()->data()->begin()->key, -100, 1e-9);
    EXPECT_EQ(view.confirmed()->dataCount(), 1);
    EXPECT_EQ(view.coasting()->dataCount(), 1);
    // Labels and trails are indexed in the frame's track order, so slot 0 holds id 5 and slot 1
    // holds id 9.
    ASSERT_EQ(view.trackCount(), 2);
    EXPECT_EQ(view.label(0)->text(), QStringLiteral("5"));
    EXPECT_EQ(view.label(1)->text(), QStringLiteral("9"));
    // All four history points of the track become its trail.
    EXPECT_EQ(view.trail(0)->dataCount(), 4);

    RadarFrame second;
    second.tracks = {confirmedAt(9, 390, -45)};
    // The second frame has no detections and one track. Slot 0 is reused for id 9, and slot 1 is
    // kept but hidden rather than removed, so trackCount drops to 1 while label(1) and trail(1)
    // can still be checked.
    view.show(second);
    EXPECT_EQ(view.detections()->dataCount(), 0);
    ASSERT_EQ(view.trackCount(), 1);
    EXPECT_EQ(view.label(0)->text(), QStringLiteral("9"));
    EXPECT_TRUE(view.label(0)->visible());
    EXPECT_FALSE(view.label(1)->visible());
    EXPECT_FALSE(view.trail(1)->visible());
    // The whole sector, from the radar out past 600 m on either side, with
    // round rings: a metre as many pixels across as ahead, whatever the shape.
    for (const QSize size : {QSize(900, 300), QSize(300, 600)}) {
        page.resize(size);
        // Lets the resize reach the plot's layout before the axes are read; the replot then
        // recomputes the ranges for the new shape.
        QCoreApplication::processEvents();
        view.plot()->replot();
        const QCPRange x = view.plot()->xAxis->range(), y = view.plot()->yAxis->range();
        EXPECT_EQ(y.lower, 0.0);
        EXPECT_GT(y.upper, 600.0);
        EXPECT_LT(x.lower, -600.0);
        EXPECT_GT(x.upper, 600.0);
        const QRect rect = view.plot()->axisRect()->rect();
        // Metres per pixel must match on both axes. The tolerance scales with the x span, and the
        // streamed width names the failing size.
        EXPECT_NEAR(x.size() / rect.width(), y.size() / rect.height(), 1e-6 * x.size()) << size.width();
    }
}

TEST(SituationView, AFrameTakenInWhileHiddenIsDrawnWhenThePageShowsAgain)
{
    QWidget page;
    page.resize(600, 400);
    SituationView view(&page);
    page.show();
    // Settles the first show's painting before counting starts, so only redraws caused by the
    // frame are counted.
    QCoreApplication::processEvents();
    // Another sub-page in front: the size stays, so no resize redraws it.
    page.hide();
    QCoreApplication::processEvents();
    int replots = 0;
    QObject::connect(view.plot(), &QCustomPlot::afterReplot, [&] { ++replots; });
    RadarFrame frame;
    frame.tracks = {confirmedAt(3, 250, 10)};
    view.show(frame);
    // Flushes anything the frame queued while the page was hidden; a replot here would fail the
    // next check.
    QCoreApplication::processEvents();
    EXPECT_EQ(replots, 0) << "hidden views cost no drawing";
    page.show();
    // Showing the page again must bring the held-back frame to the screen within the 2000 limit
    // given to waitUntil.
    EXPECT_TRUE(waitUntil([&] { return replots > 0; }, 2000));
}

TEST(ViewImage, IsDrawnAtTwiceTheViewsSizeOrMore)
{
    QWidget page;
    page.resize(500, 300);
    SituationView view(&page);
    page.show();
    // The plot, not the page, sets the base size of 400 × 250, so twice that is 800 × 500.
    view.plot()->resize(400, 250);
    QTemporaryDir out;
    struct Case {
        double scale;
        int width, height;
    };
    // Scales below two are raised to two, so 1.0 and 2.0 both give 800 × 500, while 3.0 gives 1200
    // × 750.
    for (const Case c : {Case{1.0, 800, 500}, Case{2.0, 800, 500}, Case{3.0, 1200, 750}}) {
        const QString path = out.filePath(QStringLiteral("view_%1.png").arg(c.scale));
        ASSERT_TRUE(view_image::savePng(view.plot(), path, c.scale));
        const QImage image(path);
        EXPECT_EQ(image.width(), c.width) << c.scale;
        EXPECT_EQ(image.height(), c.height) << c.scale;
    }
    // With the default scale, a path inside a folder that does not exist makes savePng return
    // false.
    EXPECT_FALSE(view_image::savePng(view.plot(), out.filePath(QStringLiteral("no/such/folder/x.png"))));
}

}  // namespace
