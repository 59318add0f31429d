/*
 * Stops a QThread by requesting interruption and quitting its event loop, then terminates it if it
 * has not exited within the timeout.
 */
#include "thread_stop.h"

#include <QDebug>
#include <QThread>

void stopWorkerThread(QThread* thread, unsigned long timeoutMs)
{
    if (!thread || !thread->isRunning())
        return;
    thread->requestInterruption();
    thread->quit();
    if (!thread->wait(timeoutMs)) {
        qWarning() << "Thread did not exit in time, terminating...";
        thread->terminate();
        thread->wait();
    }
}
