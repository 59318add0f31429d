#include "automation.h"

#include "ui_mainwindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QMainWindow>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <iostream>

namespace {

// Long enough for the 20 ms plot refresh to draw a page that just became visible.
constexpr int kSettleMs = 300;
// Screenshots without an explicit quit time are taken after this long.
constexpr int kDefaultScreenshotDelayMs = 3000;
// How often a waiting step looks whether the window's operation has ended.
constexpr int kIdlePollMs = 20;

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Page {
    int mainIndex;
    QTabWidget* sub;  // null when the page has no sub-pages
    int subIndex;
    QString name;
};

QList<Page> pages(Ui_MainWindow* ui)
{
    QList<Page> result;
    int shot = 1;
    for (int i = 0; i < ui->tabWidget_main->count(); ++i) {
        const QString pageName = ui->tabWidget_main->widget(i)->objectName();
        QTabWidget* sub = nullptr;
        if (i == ui->tabWidget_main->indexOf(ui->tab_tx))
            sub = ui->tabWidget_tx;
        else if (i == ui->tabWidget_main->indexOf(ui->tab_rx))
            sub = ui->tabWidget_rx;
        else if (i == ui->tabWidget_main->indexOf(ui->tab_detect))
            sub = ui->tabWidget_detect;
        if (!sub) {
            result.append({i, nullptr, 0, QStringLiteral("%1_%2.png").arg(shot++, 2, 10, QChar('0')).arg(pageName)});
            continue;
        }
        for (int j = 0; j < sub->count(); ++j)
            result.append({i, sub, j,
                           QStringLiteral("%1_%2_%3.png")
                               .arg(shot++, 2, 10, QChar('0'))
                               .arg(pageName, sub->widget(j)->objectName())});
    }
    return result;
}

}  // namespace

QStringList screenshotPageNames(Ui_MainWindow* ui)
{
    QStringList names;
    for (const Page& page : pages(ui))
        names << page.name;
    return names;
}

QStringList triggerableNames()
{
    QMainWindow scratch;
    Ui_MainWindow tree;
    tree.setupUi(&scratch);
    QStringList names;
    for (const QAction* action : scratch.findChildren<QAction*>())
        if (!action->objectName().isEmpty())
            names << action->objectName();
    for (const QPushButton* button : scratch.findChildren<QPushButton*>())
        if (!button->objectName().isEmpty())
            names << button->objectName();
    names.removeDuplicates();
    names.sort();
    return names;
}

bool Automation::trigger(QMainWindow* window, const QString& name)
{
    if (auto* action = window->findChild<QAction*>(name)) {
        action->trigger();
        return true;
    }
    if (auto* button = window->findChild<QPushButton*>(name)) {
        button->click();
        return true;
    }
    return false;
}

Automation::Automation(QMainWindow* window, Ui_MainWindow* ui, const AutomationOptions& options, QObject* parent)
    : QObject(parent), window(window), ui(ui), options(options)
{
    if (options.startStreaming) {
        QTimer::singleShot(0, window, [ui] {
            ui->sendButton->click();
            ui->receiveButton->click();
        });
    }
    if (!options.playbackFolder.isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            if (!this->options.startPlayback || !this->options.startPlayback(this->options.playbackFolder))
                std::cerr << "[Automation] cannot play back " << this->options.playbackFolder.toStdString()
                          << std::endl;
        });
    }
    if (!options.triggers.isEmpty())
        QTimer::singleShot(options.triggerDelayMs, this, [this] { whenIdle([this] { fireTrigger(0); }); });
    int finishAfter = options.quitAfterMs;
    if (finishAfter < 0 && !options.screenshotDir.isEmpty())
        finishAfter = kDefaultScreenshotDelayMs;
    if (finishAfter >= 0)
        QTimer::singleShot(finishAfter, this, [this] { whenIdle([this] { finish(); }, true); });
}

void Automation::whenIdle(std::function<void()> step, bool evenUnderDialog)
{
    // At the end of the run nobody is there to answer a box (a failed
    // check's "硬件错误"): one left open would keep the program running
    // after the window closed. It is answered as Escape would, and what
    // follows it (the speed check's second half) runs on before the end.
    if (evenUnderDialog)
        closeModalDialogs();
    const bool busy = options.busy && options.busy();
    if (!busy) {
        step();
        return;
    }
    QTimer::singleShot(kIdlePollMs, this, [this, step = std::move(step), evenUnderDialog]() mutable {
        whenIdle(std::move(step), evenUnderDialog);
    });
}

void Automation::closeModalDialogs()
{
    // Bounded: a widget that refuses to close must not hold the run.
    for (int left = 16; left > 0; --left) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        std::cerr << "[Automation] closing " << modal->windowTitle().toStdString() << std::endl;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

int Automation::saveScreenshots(QMainWindow* window, Ui_MainWindow* ui, const QString& dir)
{
    if (!QDir().mkpath(dir)) {
        std::cerr << "Cannot create screenshot folder " << dir.toStdString() << std::endl;
        return 0;
    }
    const int mainBefore = ui->tabWidget_main->currentIndex();
    int written = 0;
    for (const Page& page : pages(ui)) {
        ui->tabWidget_main->setCurrentIndex(page.mainIndex);
        if (page.sub)
            page.sub->setCurrentIndex(page.subIndex);
        settle(kSettleMs);
        const QString path = QDir(dir).filePath(page.name);
        if (window->grab().save(path, "PNG"))
            ++written;
        else
            std::cerr << "Cannot save screenshot " << path.toStdString() << std::endl;
    }
    for (QTabWidget* sub : {ui->tabWidget_tx, ui->tabWidget_rx, ui->tabWidget_detect})
        sub->setCurrentIndex(0);
    ui->tabWidget_main->setCurrentIndex(mainBefore);
    return written;
}

void Automation::fireTrigger(int index)
{
    if (finished || index >= options.triggers.size())
        return;
    const QString& name = options.triggers[index];
    std::cout << "[Automation] trigger " << name.toStdString() << std::endl;
    if (!trigger(window, name))
        std::cerr << "[Automation] no action or button named " << name.toStdString() << std::endl;
    // The next one waits for this one to return (a dialog it opened has
    // closed), then for the delay again.
    // An action that runs on after it returned (a board transfer, the speed
    // check) holds the next one until it has finished.
    QTimer::singleShot(options.triggerDelayMs, this,
                       [this, index] { whenIdle([this, index] { fireTrigger(index + 1); }); });
}

void Automation::finish()
{
    finished = true;
    // Placed last, on the frame the run ends with, so the pictures show them.
    if (options.markRd && !options.rdMarkers.isEmpty()) {
        for (const QPointF& marker : options.rdMarkers)
            options.markRd(marker.x(), marker.y());
        // The map redraws its markers on a queued replot: done before the pictures.
        QCoreApplication::processEvents();
    }
    // Before the screenshots, which leave the pages as they found them: the
    // export is of the frame on show when the run ends.
    if (!options.exportDir.isEmpty()) {
        if (!options.exportTo || !options.exportTo(options.exportDir))
            std::cerr << "[Automation] export to " << options.exportDir.toStdString() << " failed" << std::endl;
    }
    if (!options.screenshotDir.isEmpty()) {
        const int written = saveScreenshots(window, ui, options.screenshotDir);
        std::cout << "Saved " << written << " screenshots to " << options.screenshotDir.toStdString() << std::endl;
    }
    window->close();
}
