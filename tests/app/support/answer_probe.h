#pragma once
// Whether the GUI thread keeps answering while something runs: a 10 ms
// timer on this thread, and a switch of `tabs` to another page posted to
// its event loop. answered() holds once the timer has ticked five times and
// the switch has been carried out.

#include <QMetaObject>
#include <QObject>
#include <QTabWidget>
#include <QTimer>

class AnswerProbe {
public:
    explicit AnswerProbe(QTabWidget* tabs) : tabs(tabs), target(tabs->currentIndex() == 1 ? 2 : 1)
    {
        QObject::connect(&ticker, &QTimer::timeout, [this] { ++ticks; });
        ticker.start(10);
        QMetaObject::invokeMethod(tabs, "setCurrentIndex", Qt::QueuedConnection, Q_ARG(int, target));
    }
    bool answered() const { return ticks >= 5 && tabs->currentIndex() == target; }

private:
    QTabWidget* tabs;
    int target;
    int ticks = 0;
    QTimer ticker;
};
