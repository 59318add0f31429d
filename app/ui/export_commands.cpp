/*
 * Carries out the export commands. The file, folder and scale choosers default to Qt dialogs, and
 * their setters replace them. exportImage picks the view, asks for a file and then a scale,
 * refreshes the plots and saves a PNG. exportData asks for a folder and writes the frame's CSV
 * files. exportAll writes the CSV files, redraws the RD map from the same frame and saves it as a
 * PNG at the stored scale without asking.
 */
#include "export_commands.h"

#include "map_export.h"
#include "plot_manager.h"
#include "qcustomplot.h"
#include "view_image.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QTabWidget>

#include <iostream>

namespace {
const QString kImageCaption = QStringLiteral("导出图像");
const QString kDataCaption = QStringLiteral("导出数据");
const char* const kMapPngName = "rd_map.png";
}  // namespace

ExportCommands::ExportCommands(QWidget* dialogParent, PlotManager* plots, QTabWidget* mainTabs)
    : dialogParent(dialogParent), plots(plots), mainTabs(mainTabs)
{
    fileChooser = [](QWidget* parent, const QString& caption, const QString& start) {
        return QFileDialog::getSaveFileName(parent, caption, start, QStringLiteral("PNG (*.png)"));
    };
    folderChooser = [](QWidget* parent, const QString& caption, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, caption, start);
    };
    scaleChooser = [](QWidget* parent, double current) {
        bool ok = false;
        // The dialog allows 2 to 8 with one decimal; a cancel returns 0, which exportImage takes
        // as cancelled.
        const double scale = QInputDialog::getDouble(parent, kImageCaption, QStringLiteral("放大倍数（相对屏幕上的大小）"),
                                                     current, 2.0, 8.0, 1, &ok);
        return ok ? scale : 0.0;
    };
}

QCustomPlot* ExportCommands::currentView() const
{
    // With no tab widget, or no visible plot on the current page, the first RD view is used.
    if (QWidget* page = mainTabs ? mainTabs->currentWidget() : nullptr) {
        // Only the plot of the sub-page on show is visible.
        for (QCustomPlot* plot : page->findChildren<QCustomPlot*>())
            if (plot->isVisible())
                return plot;
    }
    return plots->rdView(0).plot;
}

bool ExportCommands::exportImage()
{
    QCustomPlot* view = currentView();
    QString path = fileChooser(dialogParent, kImageCaption, QDir::currentPath());
    if (path.isEmpty())
        return false;
    // A name typed as "map" becomes "map.png"; "MAP.PNG" is kept as it is.
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    const double scale = scaleChooser(dialogParent, imageScale);
    // This test also rejects NaN; a rejected scale leaves imageScale as it was.
    if (!(scale >= 2.0))
        return false;
    imageScale = scale;
    // The view on show may lag the newest frame by one plot tick.
    plots->updatePlots();
    if (!view_image::savePng(view, path, imageScale)) {
        std::cerr << "[导出] " << path.toStdString() << ": cannot write" << std::endl;
        return false;
    }
    std::cout << "[导出] " << path.toStdString() << std::endl;
    return true;
}

bool ExportCommands::exportData()
{
    const QString dir = folderChooser(dialogParent, kDataCaption, QDir::currentPath());
    // A cancelled dialog returns an empty path, so nothing is written.
    return !dir.isEmpty() && writeData(dir);
}

bool ExportCommands::writeData(const QString& dir)
{
    const map_export::Written written = map_export::writeFrameData(plots->frame(), dir.toStdString());
    for (const std::string& file : written.files)
        std::cout << "[导出] " << file << std::endl;
    // Files that were written are still listed when a later one fails.
    if (!written.ok())
        std::cerr << "[导出] " << written.error << std::endl;
    return written.ok();
}

bool ExportCommands::exportAll(const QString& dir)
{
    // If the CSV files fail, no PNG is attempted.
    if (!writeData(dir))
        return false;
    // "RD图" is redrawn only while its page is on show; the picture must be
    // of the frame the CSV files hold.
    plots->updateRDPlot(plots->frame());
    // The PNG goes to dir/rd_map.png at imageScale, the scale last chosen or set.
    const QString png = QDir(dir).filePath(QString::fromLatin1(kMapPngName));
    if (!view_image::savePng(plots->rdView(0).plot, png, imageScale)) {
        std::cerr << "[导出] " << png.toStdString() << ": cannot write" << std::endl;
        return false;
    }
    std::cout << "[导出] " << png.toStdString() << std::endl;
    return true;
}
