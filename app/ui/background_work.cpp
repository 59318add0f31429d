#include "background_work.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>

BackgroundWork::BackgroundWork(QObject* parent) : QObject(parent) {}

BackgroundWork::~BackgroundWork()
{
    for (Worker& w : threads)
        if (w.thread.joinable())
            w.thread.join();
}

int BackgroundWork::begin(const QString& text)
{
    const bool wasBusy = isBusy();
    running.push_back({next_id, text});
    if (!wasBusy)
        emit busyChanged(true);
    emit statusTextChanged(statusText());
    return next_id++;
}

void BackgroundWork::end(int id)
{
    const auto it =
        std::find_if(running.begin(), running.end(), [id](const Operation& op) { return op.id == id; });
    if (it == running.end())
        return;
    running.erase(it);
    emit statusTextChanged(statusText());
    if (!isBusy())
        emit busyChanged(false);
}

QString BackgroundWork::statusText() const
{
    return running.empty() ? QString() : running.front().text;
}

void BackgroundWork::run(const QString& text, std::function<void()> work, std::function<void()> done)
{
    finishThreads();
    const int id = begin(text);
    auto returned = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, id, returned, work = std::move(work), done = std::move(done)]() mutable {
        work();
        // The destructor joins this thread, so `this` outlives the call; a
        // queued call whose object has gone is dropped by Qt.
        QMetaObject::invokeMethod(
            this,
            [this, id, done = std::move(done)] {
                if (done)
                    done();
                end(id);
            },
            Qt::QueuedConnection);
        returned->store(true);
    });
    threads.push_back({std::move(thread), std::move(returned)});
}

bool BackgroundWork::interruptRunning(const std::function<void(std::thread::native_handle_type)>& interrupt,
                                      int boundMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        bool left = false;
        for (Worker& w : threads) {
            if (!w.returned->load()) {
                left = true;
                interrupt(w.thread.native_handle());
            }
        }
        if (!left)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // A signal that came just before its thread blocked is lost; the
        // next round sends another.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void BackgroundWork::finishThreads()
{
    // Threads whose work has returned are joined here, so the list does not
    // grow with every operation; those still running are left alone.
    for (auto it = threads.begin(); it != threads.end();) {
        if (it->returned->load()) {
            it->thread.join();
            it = threads.erase(it);
        } else {
            ++it;
        }
    }
}
