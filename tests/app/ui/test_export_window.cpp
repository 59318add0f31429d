// "导出图像" and "导出数据" of the window's "文件" menu, with their dialogs
// answered through the seams, on a played-back recording.
#include "echo_scene.h"
#include "export_commands.h"
#include "mainwindow.h"
#include "plot_manager.h"
#include "qcustomplot.h"
#include "runtime.h"
#include "sample_file.h"
#include "ui_mainwindow.h"
#include "wait_until.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test runs with the working directory set to a scratch folder and the window shown at a
// fixed size, so anything written through relative paths stays in scratch and the views have real
// sizes to export.
class ExportWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        previousDir = QDir::currentPath();
        // TearDown puts the previous directory back, so a test that fails an assertion here still
        // leaves later tests where they started.
        QDir::setCurrent(scratch.path());
        testing::internal::CaptureStdout();
        window = std::make_unique<MainWindow>(nullptr, WindowOptions{false, {}});
        // The image test needs each exported view at least 100 pixels wide, which a window of
        // default size may not reach.
        window->resize(1024, 700);
        window->show();
        testing::internal::GetCapturedStdout();
        // The device list fills in after construction, so no test starts until it has at least one
        // entry.
        ASSERT_TRUE(waitUntil([&] { return ui().deviceSel->count() > 0; }));
    }

    void TearDown() override
    {
        testing::internal::CaptureStdout();
        window->close();
        window.reset();
        testing::internal::GetCapturedStdout();
        QDir::setCurrent(previousDir);
    }

    // Plays a recording of one target at range bin 37 until the window shows it.
    bool playTarget()
    {
        std::vector<std::complex<float>> echo = echo_scene::echoBlock(37, 937.5);
        echo_scene::addSeededNoise(echo, 0.01f);
        // The folder and file names follow the date-stamped batch layout that startPlayback reads.
        const QString folder = scratch.filePath(QStringLiteral("data/20250220_164345"));
        QDir().mkpath(folder);
        if (!writeSampleFile(QDir(folder).filePath(QStringLiteral("data_20250220_164345_007_idx0.bin")).toStdString(),
                             echo))
            return false;
        if (!window->startPlayback(folder))
            return false;
        // Returns false on timeout, and the callers ASSERT on that. It succeeds only once the
        // latest frame has an RD map whose strongest range bin is 37 and at least one detection.
        return waitUntil([&] {
            const RadarFrame& f = window->latestFrame();
            return !f.views.rdMapDb.empty() && echo_scene::strongestRangeBin(f) == 37 && !f.detections.empty();
        });
    }

    Ui_MainWindow& ui() { return *window->widgets(); }

    QTemporaryDir scratch;
    QString previousDir;
    std::unique_ptr<MainWindow> window;
};

// A missing or unreadable file gives an empty list, so a failed export shows up as a size mismatch
// in the ASSERTs below.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    QTextStream in(&file);
    while (!in.atEnd())
        lines << in.readLine();
    return lines;
}

TEST_F(ExportWindow, DataGoesIntoTheChosenFolderAndACancelledDialogWritesNothing)
{
    testing::internal::CaptureStdout();
    ASSERT_TRUE(playTarget());
    ExportCommands* commands = window->exportCommands();
    QString caption;
    // Returning an empty string acts as a cancelled folder dialog. The caption records which
    // dialog was asked.
    commands->setFolderChooser([&](QWidget*, const QString& c, const QString&) {
        caption = c;
        return QString();
    });
    ui().action_exportData->trigger();
    EXPECT_EQ(caption, QStringLiteral("导出数据"));
    EXPECT_TRUE(QDir(scratch.path()).entryList({QStringLiteral("*.csv")}, QDir::Files).isEmpty());

    const QString out = scratch.filePath(QStringLiteral("export"));
    commands->setFolderChooser([&](QWidget*, const QString&, const QString&) { return out; });
    // The frame on show when the command runs is the one written.
    const RadarFramePtr shown = window->plots()->framePointer();
    ui().action_exportData->trigger();
    testing::internal::GetCapturedStdout();

    const QStringList map = readLines(QDir(out).filePath(QStringLiteral("rd_map.csv")));
    // One header line plus one line per cell: 1 + 128 × 256 = 32769 lines.
    ASSERT_EQ(map.size(), 1 + 128 * 256);
    EXPECT_EQ(map[0], QStringLiteral("range_bin,doppler_row,range_m,velocity_mps,power_db"));
    double strongest = -1e300;
    int strongestBin = -1;
    // Finds the row with the highest power in column 4 and keeps its range bin from column 0,
    // which must be the played target's 37.
    for (int k = 1; k < map.size(); ++k) {
        const QStringList f = map[k].split(QLatin1Char(','));
        ASSERT_EQ(f.size(), 5) << map[k].toStdString();
        if (f[4].toDouble() > strongest) {
            strongest = f[4].toDouble();
            strongestBin = f[0].toInt();
        }
    }
    EXPECT_EQ(strongestBin, 37);
    const QStringList detections = readLines(QDir(out).filePath(QStringLiteral("detections.csv")));
    // One line per detection of the exported frame after the header. The first one sits at the
    // target's range bin.
    ASSERT_EQ(detections.size(), 1 + static_cast<int>(shown->detections.size()));
    EXPECT_TRUE(detections[1].startsWith(QStringLiteral("37,"))) << detections[1].toStdString();
    const QStringList tracks = readLines(QDir(out).filePath(QStringLiteral("tracks.csv")));
    ASSERT_EQ(tracks.size(), 1 + static_cast<int>(shown->tracks.size()));
    EXPECT_TRUE(tracks[0].startsWith(QStringLiteral("frame,track_id,status,")));
    // Each track row starts with the exported frame's serial, the "frame" column of the header.
    for (int k = 1; k < tracks.size(); ++k)
        EXPECT_TRUE(tracks[k].startsWith(QString::number(shown->serial) + QLatin1Char(',')));
}

// The view on show, at the scale chosen (twice its size or more); a
// cancelled file or scale dialog writes nothing.
TEST_F(ExportWindow, ImageIsTheViewOnShowDrawnAtTwiceItsSize)
{
    testing::internal::CaptureStdout();
    ASSERT_TRUE(playTarget());
    ExportCommands* commands = window->exportCommands();
    // One view to export: which main tab and detection sub-tab to show, the plot currentView must
    // pick for them, and the scale the scale dialog answers.
    struct Case {
        int mainPage;
        QWidget* subPage;  // of the detection page; null for another page
        QCustomPlot* expected;
        int scale;
    };
    const Case cases[] = {
        {2, ui().tab_11, window->plots()->rdView(0).plot, 2},
        {2, ui().tab_situation, window->plots()->situationView()->plot(), 3},
        {2, ui().tab_targets, window->plots()->rdView(0).plot, 2},  // a table: "RD图" instead
        {0, nullptr, window->plots()->txPlot(), 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        ui().tabWidget_main->setCurrentIndex(c.mainPage);
        if (c.subPage)
            ui().tabWidget_detect->setCurrentWidget(c.subPage);
        // Lets the tab switches take effect before currentView is asked which plot is on show.
        QCoreApplication::processEvents();
        EXPECT_EQ(commands->currentView(), c.expected) << n;
        const QString path = scratch.filePath(QStringLiteral("view%1").arg(n++));
        QString caption;
        commands->setFileChooser([&](QWidget*, const QString& cap, const QString&) {
            caption = cap;
            return path;
        });
        // With scale 2 and a view 500 pixels wide, the PNG checked below must be 1000 pixels wide.
        // The same holds for the height.
        commands->setScaleChooser([&](QWidget*, double) { return double(c.scale); });
        ui().action_exportImage->trigger();
        EXPECT_EQ(caption, QStringLiteral("导出图像"));
        // The chosen path gets ".png" added, so the file is read back under that name.
        const QImage image(path + QStringLiteral(".png"));
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        const QSize view = c.expected->size();
        ASSERT_GE(view.width(), 100) << "the view on show is laid out";
        EXPECT_EQ(image.width(), c.scale * view.width()) << n;
        EXPECT_EQ(image.height(), c.scale * view.height()) << n;
    }
    // A scale dialog answered with 0 counts as cancelled: exportImage returns false and no PNG
    // appears at the chosen path.
    const QString refused = scratch.filePath(QStringLiteral("refused"));
    commands->setFileChooser([&](QWidget*, const QString&, const QString&) { return refused; });
    commands->setScaleChooser([](QWidget*, double) { return 0.0; });
    EXPECT_FALSE(commands->exportImage());
    EXPECT_FALSE(QFile::exists(refused + QStringLiteral(".png")));
    // An empty path from the file dialog counts as cancelled too, and exportImage again returns
    // false.
    commands->setFileChooser([](QWidget*, const QString&, const QString&) { return QString(); });
    EXPECT_FALSE(commands->exportImage());
    testing::internal::GetCapturedStdout();
}

}  // namespace
