#pragma once
// Command-line driven runs of the window for scripts and headless machines:
// start streaming, trigger window actions and buttons by object name, save a
// picture of every page, and close the window through its normal close path
// after a while.

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>

class QMainWindow;
class Ui_MainWindow;

struct AutomationOptions {
    int quitAfterMs = -1;       // negative: run until the operator closes the window
    QString screenshotDir;      // empty: no screenshots
    bool startStreaming = false;
    QStringList triggers;       // object names of actions or push buttons, in order
    int triggerDelayMs = 0;     // before the first trigger fires, and between two
    QString playbackFolder;     // empty: no playback; else played once the window is up
    QString exportDir;          // empty: no export; else written just before the window closes
    // Markers placed on "RD图" just before the end of the run (range m,
    // radial velocity m/s), as clicks there would: two show their difference.
    QList<QPointF> rdMarkers;
    // What the window does with the two above (MainWindow::startPlayback,
    // ExportCommands::exportAll); unset hooks do nothing.
    std::function<bool(const QString& folder)> startPlayback;
    std::function<bool(const QString& dir)> exportTo;
    std::function<void(double range_m, double velocity_mps)> markRd;
    // True while the window runs an operation off the GUI thread (a board
    // transfer, the speed check): each trigger, and the end of the run,
    // wait until it has finished, so a script sees every line of what it
    // triggered, in order. Unset: never busy.
    std::function<bool()> busy;
};

// The file names the pages are saved under, in the order they are taken.
QStringList screenshotPageNames(Ui_MainWindow* ui);

// The object names --trigger accepts: every action of the window's menus and
// every push button of the widget tree. Builds a widget tree of its own,
// never shown.
QStringList triggerableNames();

class Automation : public QObject {
    Q_OBJECT
public:
    Automation(QMainWindow* window, Ui_MainWindow* ui, const AutomationOptions& options, QObject* parent = nullptr);

    // Saves one PNG per page of the main tab widget (and per sub-page of the
    // wave and detection pages) into dir; returns the number written.
    static int saveScreenshots(QMainWindow* window, Ui_MainWindow* ui, const QString& dir);

    // Triggers the action, or clicks the push button, named `name` in the
    // window; false when the window has neither.
    static bool trigger(QMainWindow* window, const QString& name);

private:
    // Runs `step` once the window is not busy; `evenUnderDialog` (the end
    // of the run) first closes any modal dialog, and again each time it
    // looks, so a box shown by a step still in progress does not hold the
    // run.
    void whenIdle(std::function<void()> step, bool evenUnderDialog = false);
    static void closeModalDialogs();
    void fireTrigger(int index);
    void finish();

    QMainWindow* window;
    Ui_MainWindow* ui;
    AutomationOptions options;
    // Set as the run ends: a trigger still waiting for the window is dropped.
    bool finished = false;
};
