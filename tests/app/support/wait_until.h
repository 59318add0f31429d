#pragma once
// Waits, running the event loop, until `condition` holds or `boundMs` has
// passed; returns whether it holds. The bound only guards against a hang:
// the suite runs under sanitizers on a loaded machine, so it is generous.

#include <QElapsedTimer>
#include <QTest>

#include <functional>

inline bool waitUntil(const std::function<bool()>& condition, int boundMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > boundMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}
