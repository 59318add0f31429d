#pragma once
// A log console: shows what the program prints in the log view, keeps it as
// entries for saving, and writes descriptor-level output to "../log.txt".
//
// One instance takes the place of one standard stream's buffer (std::cout or
// std::cerr) and redirects descriptors 1 and 2 into two pipes of its own, one
// each, so that what it passes on keeps the two apart: descriptor 1's bytes
// go on to the standard output the process had at start, descriptor 2's to
// its standard error. The window installs two, "cout" then "cerr", over one
// view; the later one receives everything written to the descriptors.
// Destroy them in reverse order (any order is safe: see descriptor_stack.h).
//
// Threads:
// - Writers (any thread) assemble stream lines under `streamLock` and queue
//   the lines they complete there; the lines are written to the terminal
//   and recorded after the lock is released, by one writer at a time (the
//   first to find nobody writing; the others return at once), so lines keep
//   the order they completed in and no writer holds the lock across I/O.
//   Nothing a writer does waits for the GUI thread.
// - One reader thread per instance drains both pipes as data arrives, copies
//   every byte to the terminal the process had at start (descriptor 1's to
//   its output, 2's to its error), cuts lines per pipe, writes them to the
//   log file and records them. Lines of one descriptor keep their order;
//   lines of the two keep the order in which the reader found them, which is
//   the writers' order unless both wrote within one wake-up of the reader.
//   The pipes never fill while the GUI thread is busy, so no writer blocks.
// - Lines reach the view on the instance's (GUI) thread in batches, one
//   queued call per batch; a busy GUI thread gets only the newest VIEW_LINES.
// Members: `streamLine`, `outgoing` and `writingOut` are guarded by
// `streamLock`; the two pipe assemblers by `pipeLineLock`; entries, pending
// view lines and counters by `stateLock`; the descriptors are set by the
// constructor and closed by the destructor after the reader thread is
// joined; `view` is the GUI thread's. No lock is held across I/O, and none
// is taken while another is held.

#include "line_assembler.h"
#include "log_entry.h"

#include <QColor>
#include <QRgb>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <thread>

class QTextBrowser;

class LogControl : public QObject, public std::streambuf {
    Q_OBJECT

public:
    // Lines kept in the view (oldest removed first).
    static constexpr int VIEW_LINES = 5000;
    // Entries kept for saving per instance; older ones are dropped and counted.
    static constexpr int MAX_ENTRIES = 100000;

    // view: not owned, may be null (entries and file only). stream: the
    // standard stream to take over until destruction.
    LogControl(QTextBrowser* view, std::ostream& stream, const QColor& colour,
               const QString& source, QObject* parent = nullptr);
    ~LogControl() override;
    LogControl(const LogControl&) = delete;
    LogControl& operator=(const LogControl&) = delete;

    // Copy of the kept entries, oldest first. Any thread.
    QList<LogEntry> getLogs() const;
    // Entries dropped to stay within MAX_ENTRIES.
    std::uint64_t droppedEntries() const;
    // Lines taken from the pipe so far.
    std::uint64_t pipeLines() const;
    // False when the pipe could not be set up (stream path only).
    bool redirected() const { return pipeRead >= 0; }

    // Adds bytes read from descriptor 1's pipe and handles every line they
    // complete.
    void lane_read_from_terminal(const char* bytes, int count);

public slots:
    // Shows the pending stream line, if any, as a line.
    void flushBuffer();

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    struct ShownLine {
        QRgb colour;
        QString text;  // "[HH:mm:ss] line", not escaped: the view takes it as text
    };

    void flushLine(const QString& line);
    void deliverStreamLine(const QString& line);
    // Writes out and records the queued stream lines unless another writer
    // is doing so; takes and releases `streamLock`.
    void writeOutgoing();
    // Records lines completed together: one time stamp, one log-file write,
    // one lock. Pipe lines are coloured by severity and go to the log file.
    void record(const QStringList& lines, bool fromPipe);
    void showPending();
    void readPipe();
    void readLane(const char* bytes, std::size_t count, LineAssembler& lane);
    // Reads what one pipe holds now, passes it on and records its lines;
    // false at its end or on an error other than no data.
    bool drain(int fd, int terminal, LineAssembler& lane, char* buffer, std::size_t size);
    void writeTerminal(int fd, const char* bytes, std::size_t count);

    QPointer<QTextBrowser> view;
    std::ostream& stream;
    std::streambuf* savedStreamBuffer = nullptr;
    QColor colour;
    QString source;

    std::mutex streamLock;
    LineAssembler streamLine;
    std::deque<QString> outgoing;  // completed stream lines not yet written out
    bool writingOut = false;       // a writer is writing `outgoing` out
    std::condition_variable writtenOut;
    // One per descriptor, so a partial line of one never joins the other's.
    LineAssembler pipeLine;     // descriptor 1
    LineAssembler errPipeLine;  // descriptor 2
    std::mutex pipeLineLock;    // both assemblers

    mutable std::mutex stateLock;  // entries, pending view lines, counters
    std::deque<LogEntry> entries;
    std::deque<ShownLine> pendingView;
    bool showPosted = false;
    std::uint64_t dropped = 0;
    std::uint64_t linesFromPipe = 0;

    int pipeRead = -1;      // descriptor 1's pipe
    int pipeWrite = -1;
    int errPipeRead = -1;   // descriptor 2's pipe
    int errPipeWrite = -1;
    int stopRead = -1;
    int stopWrite = -1;
    int logFile = -1;
    int terminalOut = -1;  // where this instance's stream lines also go
    int terminalPipe = -1;     // where descriptor 1's bytes also go
    int terminalErrPipe = -1;  // where descriptor 2's bytes also go
    std::thread reader;
};
