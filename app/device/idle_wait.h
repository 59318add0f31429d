#pragma once
// How an idle worker loop waits: until it is woken (a start) or a bound
// passes (so it still sees a stop request in time), without waking the
// processor every few milliseconds in between.

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

class IdleWait {
public:
    // Returns when wake() was called (now or since the last return) or after
    // `boundMs`.
    void sleep(unsigned long boundMs)
    {
        QMutexLocker lock(&mutex);
        if (!woken)
            condition.wait(&mutex, boundMs);
        woken = false;
    }

    void wake()
    {
        QMutexLocker lock(&mutex);
        woken = true;
        condition.wakeAll();
    }

private:
    QMutex mutex;
    QWaitCondition condition;
    bool woken = false;
};
