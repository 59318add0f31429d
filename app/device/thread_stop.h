#pragma once
// Ends a worker thread: asks it to stop, wakes its event loop and waits a
// bounded time before forcing termination, saying so.

class QThread;

constexpr unsigned long kWorkerStopTimeoutMs = 2000;

void stopWorkerThread(QThread* thread, unsigned long timeoutMs = kWorkerStopTimeoutMs);
