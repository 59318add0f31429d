#pragma once
// The window's export commands: "导出图像" saves the view on show as a PNG
// at twice its size or more (view_image.h), "导出数据" writes the newest
// frame's map, detections and tracks as CSV into a folder (map_export.h),
// and the command line's --export does both for "RD图". The dialogs sit
// behind seams, so tests choose the file and the folder.
//
// Threads: GUI thread only.

#include <QString>

#include <functional>

class PlotManager;
class QCustomPlot;
class QTabWidget;
class QWidget;

class ExportCommands {
public:
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& start)>;
    using FolderChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& start)>;
    // The picture's scale, asked after the file: the view's size times it,
    // 2 or more; a value below 2 (the dialog cancelled) exports nothing.
    using ScaleChooser = std::function<double(QWidget* parent, double current)>;

    // None is owned; `mainTabs` decides which view is on show.
    ExportCommands(QWidget* dialogParent, PlotManager* plots, QTabWidget* mainTabs);

    // Asks for a file and a scale and saves the view on show there; false
    // when cancelled or not written. The scale chosen stays for the next.
    bool exportImage();
    // Asks for a folder and writes rd_map.csv, detections.csv and tracks.csv
    // of the newest frame into it; false when cancelled or not written.
    bool exportData();
    // The three CSV files and rd_map.png ("RD图" drawn from the newest
    // frame) into `dir`, created when missing; what --export writes.
    bool exportAll(const QString& dir);

    // The plot of the page (and sub-page) on show; "RD图" when that page has
    // none (a table, the parameters).
    QCustomPlot* currentView() const;

    // Times the view's size the picture is drawn at; never below 2.
    void setImageScale(double scale) { imageScale = scale; }
    double scale() const { return imageScale; }

    void setFileChooser(FileChooser chooser) { fileChooser = std::move(chooser); }
    void setFolderChooser(FolderChooser chooser) { folderChooser = std::move(chooser); }
    void setScaleChooser(ScaleChooser chooser) { scaleChooser = std::move(chooser); }

private:
    bool writeData(const QString& dir);

    QWidget* dialogParent;
    PlotManager* plots;
    QTabWidget* mainTabs;
    double imageScale = 2.0;
    FileChooser fileChooser;
    FolderChooser folderChooser;
    ScaleChooser scaleChooser;
};
