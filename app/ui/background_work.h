#pragma once
// The window's long operations (planning the pipeline, board transfers, the
// speed check) run here, off the GUI thread, so that the window keeps
// drawing and answering while they last.
//
// Threads: every method is called on the GUI thread, and every callback
// given to it runs there. `work` runs on a thread of its own; it must not
// touch widgets. Its result reaches `done` through a queued call, so `done`
// runs from the GUI thread's event loop after `work` returned.
//
// While any operation runs the object is busy: busyChanged(true) goes out
// when the first one begins and busyChanged(false) when the last one ends;
// the window disables the commands that must not overlap in between, and
// statusText names the operation in progress (empty when none).

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class BackgroundWork : public QObject {
    Q_OBJECT
public:
    explicit BackgroundWork(QObject* parent = nullptr);
    // Waits for every work function still running; their `done` is dropped.
    ~BackgroundWork() override;

    // An operation the caller ends itself (one that runs elsewhere, such as
    // the runtime's planning): `text` shows until end(id) with its id.
    int begin(const QString& text);
    void end(int id);

    // Runs `work` off the GUI thread under `text`, then `done` on the GUI
    // thread; the operation ends once `done` has returned, so `done` may
    // begin the next step of a chain before the window leaves busy.
    void run(const QString& text, std::function<void()> work, std::function<void()> done);

    // Gives up on work still running when its result no longer matters
    // (the window closing while a board does not answer): `interrupt` is
    // called for each such thread, again every few milliseconds, until its
    // work has returned or `boundMs` has passed. Returns whether all did.
    // Their `done` still arrives only through the event loop.
    bool interruptRunning(const std::function<void(std::thread::native_handle_type)>& interrupt, int boundMs);

    bool isBusy() const { return !running.empty(); }
    // What is in progress now: the oldest operation's text, or empty.
    QString statusText() const;

signals:
    void busyChanged(bool busy);
    void statusTextChanged(const QString& text);

private:
    struct Operation {
        int id;
        QString text;
    };
    void finishThreads();

    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> returned;
    };
    std::vector<Operation> running;
    std::vector<Worker> threads;
    int next_id = 1;
};
