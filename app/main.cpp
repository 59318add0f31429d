/*
 * Entry point. Help and version requests are answered without a window. Otherwise the automation
 * options are parsed and trigger names are checked against the known ones. A splash screen stays
 * up until the main window shows. The options then get callbacks into that window, and an
 * event-loop watch is installed when asked for. Automation receives all of this before the event
 * loop runs. The callbacks capture the window by reference, so the window must outlive Automation.
 */
#include "automation.h"
#include "background_work.h"
#include "export_commands.h"
#include "build_info.h"
#include "mainwindow.h"
#include "plot_manager.h"
#include "sample_types.h"
#include "screen_placement.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMetaType>
#include <QElapsedTimer>
#include <QPixmap>
#include <QSplashScreen>
#include <QTimer>

#include <algorithm>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

namespace {

// Period of the watch timer. Any gap much longer than this means the GUI thread was busy
// elsewhere.
constexpr int kLoopWatchPeriodMs = 10;

// Shared by the text-only path and the GUI path, so help output and real parsing know the same
// options.
void describeOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral("ZELT radar signal-processing workbench"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("quit-after"), QStringLiteral("Close the window after <ms> milliseconds."),
                      QStringLiteral("ms")});
    parser.addOption({QStringLiteral("screenshots"),
                      QStringLiteral("Save a PNG of every page into <dir> before quitting."), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("start-streaming"),
                      QStringLiteral("Press the send and receive buttons once the window is up.")});
    parser.addOption({QStringLiteral("trigger"),
                      QStringLiteral("Trigger the window action, or click the push button, named <name> once the "
                                     "window is up (repeatable; in the order given)."),
                      QStringLiteral("name")});
    parser.addOption({QStringLiteral("trigger-delay"),
                      QStringLiteral("Fire the first --trigger action <ms> milliseconds after the window is up, and "
                                     "each further one <ms> after the one before (default 0)."),
                      QStringLiteral("ms")});
    parser.addOption({QStringLiteral("playback"),
                      QStringLiteral("Play the recording in <folder> once the window is up, as the playback "
                                     "button does."),
                      QStringLiteral("folder")});
    parser.addOption({QStringLiteral("export"),
                      QStringLiteral("Just before --quit-after closes the window, write the newest frame into "
                                     "<dir>: rd_map.csv, detections.csv, tracks.csv and rd_map.png."),
                      QStringLiteral("dir")});
    parser.addOption({QStringLiteral("rd-marker"),
                      QStringLiteral("Just before --quit-after closes the window, place a marker on the range-Doppler "
                                     "map at <range_m,velocity_mps>, as a click would (repeatable; two show their "
                                     "difference)."),
                      QStringLiteral("range_m,velocity_mps")});
}

// Returns false (and fills error) when an option value is malformed.
bool parseOptions(const QCommandLineParser& parser, AutomationOptions& options, QString& error)
{
    // toInt fails on non-numeric text, and negative values are rejected too. So "abc" and "-5"
    // both end startup with an error.
    if (parser.isSet(QStringLiteral("quit-after"))) {
        bool ok = false;
        options.quitAfterMs = parser.value(QStringLiteral("quit-after")).toInt(&ok);
        if (!ok || options.quitAfterMs < 0) {
            error = QStringLiteral("--quit-after needs a whole number of milliseconds, not \"%1\"")
                        .arg(parser.value(QStringLiteral("quit-after")));
            return false;
        }
    }
    // Options that were not given yield empty strings here, which count as "not requested".
    options.screenshotDir = parser.value(QStringLiteral("screenshots"));
    options.startStreaming = parser.isSet(QStringLiteral("start-streaming"));
    options.triggers = parser.values(QStringLiteral("trigger"));
    if (parser.isSet(QStringLiteral("trigger-delay"))) {
        bool ok = false;
        options.triggerDelayMs = parser.value(QStringLiteral("trigger-delay")).toInt(&ok);
        if (!ok || options.triggerDelayMs < 0) {
            error = QStringLiteral("--trigger-delay needs a whole number of milliseconds, not \"%1\"")
                        .arg(parser.value(QStringLiteral("trigger-delay")));
            return false;
        }
    }
    options.playbackFolder = parser.value(QStringLiteral("playback"));
    options.exportDir = parser.value(QStringLiteral("export"));
    // Each value must split into exactly two numbers. "120,-3.5" gives the point (120, -3.5).
    // "120" or "1,2,3" leaves the ok flags false and is rejected.
    for (const QString& value : parser.values(QStringLiteral("rd-marker"))) {
        const QStringList parts = value.split(QLatin1Char(','));
        bool okRange = false, okVelocity = false;
        const double range = parts.size() == 2 ? parts[0].toDouble(&okRange) : 0.0;
        const double velocity = parts.size() == 2 ? parts[1].toDouble(&okVelocity) : 0.0;
        if (!okRange || !okVelocity) {
            error = QStringLiteral("--rd-marker needs a range in metres and a velocity in m/s, \"R,V\", not \"%1\"")
                        .arg(value);
            return false;
        }
        options.rdMarkers.append(QPointF(range, velocity));
    }
    return true;
}

// --help and --version need no display: they are answered before the GUI
// application (which opens one) exists.
bool wantsTextOnly(int argc, char* argv[])
{
    // argv[0] is skipped. Only exact matches count, so "--help=x" does not prevent creating the
    // GUI application.
    for (int i = 1; i < argc; ++i)
        for (const char* flag : {"--help", "-h", "-?", "--help-all", "--version", "-v"})
            if (std::strcmp(argv[i], flag) == 0)
                return true;
    return false;
}

void describeApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("varnex"));
    QCoreApplication::setApplicationVersion(QLatin1String(BuildInfo::version));
}

}  // namespace

int main(int argc, char* argv[])
{
    // A core application is enough for the parser to print its text. process() exits the program
    // itself after answering.
    if (wantsTextOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        describeApplication();
        QCommandLineParser parser;
        describeOptions(parser);
        parser.process(app);  // prints and exits
        return 0;
    }

    setenv("XDG_RUNTIME_DIR", "/tmp/runtime-root", 1);
    setenv("QT_QPA_PLATFORMTHEME", "none", 1);
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);

    QApplication app(argc, argv);
    describeApplication();
    // Registered by name so these vector types can travel through queued signal connections
    // between threads.
    qRegisterMetaType<QVector<std::complex<float>>>("QVector<std::complex<float>>");
    qRegisterMetaType<std::vector<std::complex<float>>>("std::vector<std::complex<float>>");

    QCommandLineParser parser;
    describeOptions(parser);
    // The parser itself rejects unknown options by printing an error and exiting.
    parser.process(app);
    AutomationOptions options;
    QString error;
    if (!parseOptions(parser, options, error)) {
        std::cerr << error.toStdString() << std::endl;
        // Exit status 2 marks a malformed command line.
        return 2;
    }
    // Trigger names are checked before the window is built, so a typo fails quickly and lists
    // every accepted name.
    if (!options.triggers.isEmpty()) {
        const QStringList known = triggerableNames();
        for (const QString& name : options.triggers) {
            if (!known.contains(name)) {
                std::cerr << "varnex: --trigger " << name.toStdString()
                          << ": no window action or push button has this name (known: "
                          << known.join(QStringLiteral(", ")).toStdString() << ")" << std::endl;
                return 2;
            }
        }
    }

    QPixmap logo(QStringLiteral(":/assets/zelt.svg"));
    auto* splash = new QSplashScreen(logo);
    splash->move(centeredOnScreenUnderCursor(splash->size()));
    splash->show();
    // Lets the splash paint before constructing the window blocks the event loop.
    app.processEvents();

    MainWindow window;
    // Shown first: finish() waits until the window is on screen, up to a
    // second for one that is not shown yet.
    window.show();
    splash->finish(&window);
    delete splash;

    // Each callback captures the window by reference. Automation is declared after the window, so
    // it is destroyed first and never calls into a destroyed window.
    options.startPlayback = [&window](const QString& folder) { return window.startPlayback(folder); };
    options.exportTo = [&window](const QString& dir) { return window.exportCommands()->exportAll(dir); };
    options.markRd = [&window](double range_m, double velocity_mps) {
        // The map is drawn only while its page is on show; drawn now, the
        // marker reads the frame the pictures show.
        window.plots()->updateRDPlot(window.latestFrame());
        window.plots()->rdMarkers()->markAt(range_m, velocity_mps);
    };
    options.busy = [&window] { return window.backgroundWork()->isBusy(); };
    // ZELT_EVENT_LOOP_LOG=1: once a second, the longest the GUI thread went
    // without running its event loop, on standard error: how long a click or
    // a tab switch would have waited.
    QTimer loopWatch;
    // The timer fires every 10 ms while the loop runs, and restart() returns the time since the
    // previous tick. A handler that blocks for 250 ms therefore shows as a gap of about 250 ms.
    // The longest gap is printed once at least 1000 ms have passed, then reset.
    QElapsedTimer sinceTick, sinceReport;
    qint64 longestGapMs = 0;
    // qEnvironmentVariableIntValue gives 0 for an unset or non-numeric variable, so only a
    // positive number enables the watch.
    if (qEnvironmentVariableIntValue("ZELT_EVENT_LOOP_LOG") > 0) {
        sinceTick.start();
        sinceReport.start();
        QObject::connect(&loopWatch, &QTimer::timeout, [&] {
            longestGapMs = std::max(longestGapMs, sinceTick.restart());
            if (sinceReport.elapsed() >= 1000) {
                std::cerr << "[event loop] longest gap " << longestGapMs << " ms" << std::endl;
                longestGapMs = 0;
                sinceReport.restart();
            }
        });
        loopWatch.start(kLoopWatchPeriodMs);
    }
    // Constructed only after every callback in options is set.
    Automation automation(&window, window.widgets(), options);
    return app.exec();
}
