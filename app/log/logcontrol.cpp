/*
 * Implements the log console as a replacement stream buffer plus a pipe reader. streamLine cuts
 * stream writes into lines and queues them in outgoing; whichever writer holds writingOut writes
 * them to the terminal copy and records them. Descriptor writes arrive through two pipes, which
 * readPipe drains into pipeLine and errPipeLine. Both paths end in record, which appends to
 * entries, the log file (pipe lines only) and pendingView, and posts at most one queued
 * showPending to paint the view. The destructor undoes the constructor's steps in reverse.
 */
#include "logcontrol.h"

#include "descriptor_stack.h"
#include "log_format.h"

#include <QDateTime>
#include <QTextBrowser>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QtDebug>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace {

// Room for bursts while the reader writes to a slow terminal; the default
// 64 KiB fills in a moment.
constexpr int PIPE_CAPACITY = 1 << 20;

// Takes the descriptor by reference and sets it to -1, so closing the same member again does
// nothing.
void closeIfOpen(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

LogControl::LogControl(QTextBrowser* view_, std::ostream& stream_, const QColor& colour_,
                       const QString& source_, QObject* parent)
    : QObject(parent), view(view_), stream(stream_), colour(colour_), source(source_)
{
    // From here on, the stream's output lands in this object's overflow and xsputn; the destructor
    // puts the old buffer back.
    savedStreamBuffer = stream.rdbuf(this);

    const logconsole::Terminal terminal = logconsole::acquireTerminal();
    // std::cerr and std::clog echo to the original standard error, and any other stream to the
    // original standard output.
    terminalOut = &stream == &std::cerr || &stream == &std::clog ? terminal.err : terminal.out;
    terminalPipe = terminal.out;
    terminalErrPipe = terminal.err;

    if (view) {
        // Qt drops the oldest paragraphs past this count, and each line is one paragraph, so the
        // view keeps at most VIEW_LINES lines.
        view->document()->setMaximumBlockCount(VIEW_LINES);
        // A log view is never edited back: an undo history would only grow.
        view->document()->setUndoRedoEnabled(false);
    }

    int setupError = 0;
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int stop[2] = {-1, -1};
    // The stop pipe is non-blocking, so the destructor's wake-up write cannot block even if the
    // pipe is full.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 ||
        ::pipe2(stop, O_CLOEXEC | O_NONBLOCK) != 0) {
        setupError = errno;
    } else {
        pipeRead = out[0];
        pipeWrite = out[1];
        errPipeRead = err[0];
        errPipeWrite = err[1];
        stopRead = stop[0];
        stopWrite = stop[1];
        // Non-blocking read ends let drain stop at "no data" instead of waiting inside read.
        for (int fd : {pipeRead, errPipeRead})
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(pipeWrite, F_SETPIPE_SZ, PIPE_CAPACITY);
        ::fcntl(errPipeWrite, F_SETPIPE_SZ, PIPE_CAPACITY);
        // pushRedirection returns a negated errno; negating it again gives the positive code
        // strerror expects.
        setupError = -logconsole::pushRedirection(this, pipeWrite, errPipeWrite);
    }
    // On any failure every pipe end is closed and the members are reset, so redirected() is false
    // and no reader is started; stream output still goes through this buffer.
    if (setupError != 0) {
        for (int* fd : {&out[0], &out[1], &err[0], &err[1], &stop[0], &stop[1]})
            closeIfOpen(*fd);
        pipeRead = pipeWrite = errPipeRead = errPipeWrite = stopRead = stopWrite = -1;
    }
    // Line buffering makes each stdio line reach the pipe as soon as it ends; standard error is
    // unbuffered.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    std::setvbuf(stderr, nullptr, _IONBF, 0);

    // Emptied once per run, by the first console: a later one must not wipe
    // what the earlier one has already written. Opened before the reader
    // starts, which writes to it.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (terminal.first ? O_TRUNC : 0);
    // The path is relative to the working directory; if the open fails, logFile stays -1 and pipe
    // lines are not written to a file.
    logFile = ::open("../log.txt", flags, 0644);
    if (pipeRead >= 0)
        reader = std::thread(&LogControl::readPipe, this);
    else
        std::cerr << "[Log] descriptors 1 and 2 not redirected: " << std::strerror(setupError) << "\n";
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (logFile >= 0)
        qDebug().noquote() << now << "Log file opened successfully! ";
    else
        qDebug().noquote() << now << "Failed to open log file!";
}

LogControl::~LogControl()
{
    // The buffer is put back only if nobody has replaced this one since; otherwise the stream is
    // left as it is.
    if (stream.rdbuf() == this)
        stream.rdbuf(savedStreamBuffer);
    QByteArray rest;
    {
        std::unique_lock<std::mutex> guard(streamLock);
        // Waits for a writer still inside writeOutgoing, so no line is being delivered while the
        // rest is taken.
        writtenOut.wait(guard, [this] { return !writingOut; });
        if (streamLine.hasPartial())
            rest = streamLine.takePartial().toLocal8Bit() + '\n';
    }
    // The unfinished stream line goes to the terminal only, ended with a line feed.
    writeTerminal(terminalOut, rest.constData(), static_cast<std::size_t>(rest.size()));

    // Redirection is undone before the reader stops, so later writes to 1 and 2 no longer reach
    // this console's pipes, and the reader's last pass drains what is already in them.
    logconsole::popRedirection(this);
    if (reader.joinable()) {
        const char wake = 1;
        (void)!::write(stopWrite, &wake, 1);
        reader.join();
    }
    // Partial pipe lines are taken after the join, when the reader can no longer add to them.
    QStringList partial;
    {
        std::lock_guard<std::mutex> guard(pipeLineLock);
        if (pipeLine.hasPartial())
            partial << pipeLine.takePartial();
        if (errPipeLine.hasPartial())
            partial << errPipeLine.takePartial();
    }
    for (const QString& line : partial)
        flushLine(line);
    closeIfOpen(pipeRead);
    closeIfOpen(pipeWrite);
    closeIfOpen(errPipeRead);
    closeIfOpen(errPipeWrite);
    closeIfOpen(stopRead);
    closeIfOpen(stopWrite);
    if (logFile >= 0) {
        closeIfOpen(logFile);
        qDebug("Log file closed!");
    }
    // The terminal reference is released last, so the terminal copies used above stay open until
    // the end.
    logconsole::releaseTerminal();
}

QList<LogEntry> LogControl::getLogs() const
{
    std::lock_guard<std::mutex> guard(stateLock);
    QList<LogEntry> copy;
    // The entries are copied under stateLock, so the result is a consistent snapshot even while
    // the reader is recording.
    copy.reserve(static_cast<int>(entries.size()));
    for (const LogEntry& entry : entries)
        copy.append(entry);
    return copy;
}

std::uint64_t LogControl::droppedEntries() const
{
    std::lock_guard<std::mutex> guard(stateLock);
    return dropped;
}

std::uint64_t LogControl::pipeLines() const
{
    std::lock_guard<std::mutex> guard(stateLock);
    return linesFromPipe;
}

std::streamsize LogControl::xsputn(const char* text, std::streamsize count)
{
    if (count <= 0)
        return 0;
    QStringList lines;
    {
        std::lock_guard<std::mutex> guard(streamLock);
        streamLine.append(text, static_cast<std::size_t>(count), lines);
        // Queued under the lock, so that lines keep the order they completed in.
        for (const QString& line : lines)
            outgoing.push_back(line);
    }
    writeOutgoing();
    // Every byte is reported as taken; an incomplete line stays in streamLine.
    return count;
}

void LogControl::writeOutgoing()
{
    std::unique_lock<std::mutex> guard(streamLock);
    // Another writer is already delivering. It also picks up the lines just queued, because it
    // loops under the lock until outgoing is empty.
    if (writingOut)
        return;
    writingOut = true;
    while (!outgoing.empty()) {
        std::deque<QString> batch;
        // The swap takes the whole batch and leaves outgoing empty, so other writers can queue
        // lines while this one writes without the lock.
        batch.swap(outgoing);
        guard.unlock();
        for (const QString& line : batch)
            deliverStreamLine(line);
        guard.lock();
    }
    writingOut = false;
    // Wakes the destructor, which waits for writingOut to clear.
    writtenOut.notify_all();
}

LogControl::int_type LogControl::overflow(int_type ch)
{
    if (traits_type::eq_int_type(ch, traits_type::eof()))
        return ch;
    // A line feed ends the pending line through flushBuffer. Any other byte is added, and a line
    // is queued only when that byte fills the buffer to MAX_LINE_BYTES.
    if (ch == '\n') {
        flushBuffer();
        return ch;
    }
    {
        QString line;
        std::lock_guard<std::mutex> guard(streamLock);
        if (!streamLine.put(static_cast<char>(ch), line))
            return ch;
        outgoing.push_back(line);
    }
    writeOutgoing();
    return ch;
}

int LogControl::sync()
{
    // Nothing is held back between calls except the partial line, which waits for its line feed.
    return 0;
}

void LogControl::flushBuffer()
{
    {
        std::lock_guard<std::mutex> guard(streamLock);
        if (streamLine.hasPartial())
            outgoing.push_back(streamLine.takePartial());
    }
    writeOutgoing();
}

void LogControl::deliverStreamLine(const QString& line)
{
    // Stream lines are echoed to the terminal here and recorded in the console's own colour, but
    // they are not written to the log file.
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    writeTerminal(terminalOut, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    record(QStringList(line), false);
}

void LogControl::lane_read_from_terminal(const char* bytes, int count)
{
    if (count > 0)
        readLane(bytes, static_cast<std::size_t>(count), pipeLine);
}

void LogControl::readLane(const char* bytes, std::size_t count, LineAssembler& lane)
{
    QStringList lines;
    {
        std::lock_guard<std::mutex> guard(pipeLineLock);
        lane.append(bytes, count, lines);
    }
    // Recorded (and written to the log file) outside the lock; the reader
    // thread is the one caller while the console runs, so order holds.
    if (!lines.isEmpty())
        record(lines, true);
}

void LogControl::flushLine(const QString& line)
{
    record(QStringList(line), true);
}

void LogControl::record(const QStringList& lines, bool fromPipe)
{
    // One time stamp serves the whole batch: every line in lines gets the same entry time and view
    // prefix.
    const QDateTime now = QDateTime::currentDateTime();
    const QTime time = now.time();
    const QString stamp = QLatin1Char('[') + time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ");
    const bool toFile = fromPipe && logFile >= 0;

    std::vector<ShownLine> shown;
    shown.reserve(static_cast<std::size_t>(lines.size()));
    QByteArray fileBytes;
    for (const QString& line : lines) {
        const QColor lineColour = fromPipe ? severityColour(line) : colour;
        if (toFile) {
            // The log file gets the same HTML line that formatViewLine builds, one per line, all
            // in a single write.
            fileBytes += formatViewLine(lineColour, time, line).toLocal8Bit();
            fileBytes += '\n';
        }
        shown.push_back(ShownLine{lineColour.rgb(), stamp + line});
    }
    if (toFile)
        writeTerminal(logFile, fileBytes.constData(), static_cast<std::size_t>(fileBytes.size()));

    bool post = false;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        for (const QString& line : lines)
            entries.push_back(LogEntry{now, source, line});
        // Example: with 100000 entries kept and a batch of 3, the three oldest entries go and
        // dropped grows by 3.
        while (entries.size() > static_cast<std::size_t>(MAX_ENTRIES)) {
            entries.pop_front();
            ++dropped;
        }
        if (fromPipe)
            linesFromPipe += static_cast<std::uint64_t>(lines.size());
        // The view keeps only the newest VIEW_LINES; older pending lines
        // would be removed as soon as shown.
        for (ShownLine& line : shown)
            pendingView.push_back(std::move(line));
        while (pendingView.size() > static_cast<std::size_t>(VIEW_LINES))
            pendingView.pop_front();
        // At most one showPending call is queued at a time; lines recorded before it runs join the
        // same batch.
        if (!showPosted) {
            showPosted = true;
            post = true;
        }
    }
    if (post)
        QMetaObject::invokeMethod(this, [this] { showPending(); }, Qt::QueuedConnection);
}

void LogControl::showPending()
{
    std::deque<ShownLine> batch;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        batch.swap(pendingView);
        showPosted = false;
    }
    if (!view || batch.empty())
        return;

    // One edit for the whole batch, each line a paragraph in its colour:
    // the same as appending "<font color=...>" lines, without parsing HTML
    // or laying out the document once per line.
    QScrollBar* bar = view->verticalScrollBar();
    // Checked before the insert: the view follows new lines only if it was already scrolled to the
    // bottom.
    const bool following = bar->value() == bar->maximum();
    QTextDocument* document = view->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    QTextCharFormat format;
    for (const ShownLine& line : batch) {
        // The document's first line fills the initial empty paragraph; each later line opens a new
        // one.
        if (!document->isEmpty())
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        format.setForeground(QColor(line.colour));
        cursor.insertText(line.text, format);
    }
    cursor.endEditBlock();
    if (following)
        bar->setValue(bar->maximum());
}

void LogControl::writeTerminal(int fd, const char* bytes, std::size_t count)
{
    // Loops over partial writes; an fd of -1 (no terminal copy or no log file) writes nothing.
    while (fd >= 0 && count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;  // a closed or full terminal loses its copy, nothing else
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

void LogControl::readPipe()
{
    // A terminal that went away must not end the program through SIGPIPE.
    sigset_t block;
    // The signal is blocked for this thread only, so its writes to a closed terminal fail with
    // EPIPE inside writeTerminal.
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);

    static constexpr std::size_t CHUNK = 64 * 1024;
    std::unique_ptr<char[]> buffer(new char[CHUNK]);
    bool stopping = false;
    for (;;) {
        pollfd fds[3] = {{pipeRead, POLLIN, 0}, {errPipeRead, POLLIN, 0}, {stopRead, POLLIN, 0}};
        // Once stopping is set, poll is skipped and the loop makes one final drain of both pipes
        // before returning.
        if (!stopping && ::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            // A poll error other than EINTR ends the loop after one last drain.
            stopping = true;
        }
        if (fds[2].revents & POLLIN)
            stopping = true;
        // Data first: at a stop, what writers left in the pipes is still shown.
        const bool outOpen = drain(pipeRead, terminalPipe, pipeLine, buffer.get(), CHUNK);
        const bool errOpen = drain(errPipeRead, terminalErrPipe, errPipeLine, buffer.get(), CHUNK);
        // The thread also ends when both pipes are at end of file or failing; while one is still
        // open, it keeps polling.
        if (stopping || (!outOpen && !errOpen))
            return;
    }
}

bool LogControl::drain(int fd, int terminal, LineAssembler& lane, char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n > 0) {
            // Bytes go to the terminal copy before the lines are cut, so the terminal sees partial
            // lines at once.
            writeTerminal(terminal, buffer, static_cast<std::size_t>(n));
            readLane(buffer, static_cast<std::size_t>(n), lane);
            // A short read emptied the pipe; a full one may have left more.
            if (static_cast<std::size_t>(n) < size)
                return true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN means the pipe is open and simply empty, so the result is true; end of file (n ==
        // 0) or any other error gives false.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}
