// The log console over the real descriptors 1 and 2. Each test points 1 and
// 2 at a file standing in for the terminal, runs in a scratch directory (so
// "../log.txt" is the scratch one) and gives everything back afterwards.
#include "wait_until.h"
#include "logcontrol.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {


// Loops until every byte is written, because `write` may take fewer bytes than asked, and retries
// on EINTR. An `ASSERT` inside this void helper returns only from the helper, so the calling test
// continues after a failed write.
void writeFd(int fd, const std::string& text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        ASSERT_GT(n, 0);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Returns an empty string when the file cannot be opened, so a missing log makes the checks fail
// rather than stop the test.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Exact comparison of each message, with no trimming, over the console's current entries.
bool hasEntry(const LogControl& log, const QString& message)
{
    for (const LogEntry& entry : log.getLogs())
        if (entry.message == message)
            return true;
    return false;
}

// The messages of log's entries that are among wanted, in entry order
// (pipe lines such as the opening message arrive in between).
QStringList messagesAmong(const LogControl& log, const QStringList& wanted)
{
    QStringList found;
    for (const LogEntry& entry : log.getLogs())
        if (wanted.contains(entry.message))
            found.append(entry.message);
    return found;
}

class LogConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(QDir(scratch.path()).mkdir(QStringLiteral("work")));
        previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(scratch.filePath(QStringLiteral("work"))));
        logPath = scratch.filePath(QStringLiteral("log.txt"));
        terminalPath = scratch.filePath(QStringLiteral("terminal.txt"));

        std::fflush(stdout);
        std::fflush(stderr);
        // These copies are what `TearDown` puts back on 1 and 2 after the test.
        savedOut = ::dup(1);
        savedErr = ::dup(2);
        const int terminal = ::open(terminalPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(terminal, 0);
        ::dup2(terminal, 1);
        ::dup2(terminal, 2);
        ::close(terminal);
    }

    void TearDown() override
    {
        // The consoles are destroyed before the descriptors are restored, so they hand back
        // whatever they hold on 1 and 2 first.
        coutLog.reset();
        cerrLog.reset();
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(savedOut, 1);
        ::dup2(savedErr, 2);
        ::close(savedOut);
        ::close(savedErr);
        QDir::setCurrent(previousDir);
        if (HasFailure())
            std::cout << "terminal stand-in ended with:\n" << readText(terminalPath).right(2000).toStdString() << std::endl;
    }

    // The window's two consoles, in its order.
    void install()
    {
        // The order matters: the console created last is the one that receives writes to
        // descriptors 1 and 2.
        coutLog = std::make_unique<LogControl>(&view, std::cout, Qt::black, QStringLiteral("cout"));
        cerrLog = std::make_unique<LogControl>(&view, std::cerr, Qt::red, QStringLiteral("cerr"));
    }

    // Reverse order of construction, as the window does.
    void uninstall()
    {
        cerrLog.reset();
        coutLog.reset();
    }

    QTemporaryDir scratch;
    QString previousDir;
    QString logPath;
    QString terminalPath;
    int savedOut = -1;
    int savedErr = -1;
    QTextBrowser view;
    std::unique_ptr<LogControl> coutLog;
    std::unique_ptr<LogControl> cerrLog;
};

}  // namespace

TEST_F(LogConsoleTest, StreamLineIsShownOnlyWhenItsLineEnds)
{
    install();
    std::cout << "abc";
    // Runs pending events before checking that nothing appears yet, so a line that went out
    // through the event loop would not be missed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(hasEntry(*coutLog, QStringLiteral("abc")));
    EXPECT_FALSE(view.toPlainText().contains(QStringLiteral("abc")));

    std::cout << std::endl;
    ASSERT_TRUE(waitUntil([&] { return view.toPlainText().contains(QStringLiteral("abc")); }));
    // The regex requires "[hh:mm:ss] abc" as a whole line of the view.
    EXPECT_TRUE(view.toPlainText().contains(QRegularExpression(QStringLiteral("(^|\\n)\\[\\d\\d:\\d\\d:\\d\\d\\] abc(\\n|$)"))))
        << view.toPlainText().toStdString();
    EXPECT_EQ(messagesAmong(*coutLog, {QStringLiteral("abc")}), QStringList({QStringLiteral("abc")}));
    for (const LogEntry& entry : coutLog->getLogs()) {
        EXPECT_EQ(entry.source, QStringLiteral("cout"));
        EXPECT_TRUE(entry.timestamp.isValid());
    }
    // The stream's own colour, black for cout.
    EXPECT_TRUE(view.toHtml().contains(QStringLiteral("color:#000000;\">[")));
}

TEST_F(LogConsoleTest, SeveralLinesInOneWriteAndAPendingRest)
{
    install();
    std::cerr << "a\nb\nc";
    const QStringList abc = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // "a" and "b" are checked with no wait, so a stream line must become an entry during the write
    // itself. "c" waits for its line feed.
    EXPECT_EQ(messagesAmong(*cerrLog, abc), QStringList({QStringLiteral("a"), QStringLiteral("b")}));

    std::cerr << '\n';
    EXPECT_EQ(messagesAmong(*cerrLog, abc), abc);
    for (const LogEntry& entry : cerrLog->getLogs())
        EXPECT_EQ(entry.source, QStringLiteral("cerr"));
    ASSERT_TRUE(waitUntil([&] { return view.toPlainText().contains(QStringLiteral("] c")); }));
    EXPECT_TRUE(view.toHtml().contains(QStringLiteral("color:#ff0000;\">[")));
}

TEST_F(LogConsoleTest, PipeLinesColouredBySeverityInTheLogFileButStreamLinesNot)
{
    install();
    std::cout << "stream line with error in it\n";
    // Raw descriptor writes arrive through the pipe and go to the log file with a colour chosen by
    // keyword. The stream line above contains "error", but it must not appear in the file at all.
    writeFd(1, "disk Error here\nlow space WARNING\nINFO started\nplain <b>tag</b>\n");
    // Fixing `errno` makes the `perror` text known. That line carries none of the keywords, so it
    // is expected in black.
    errno = ENOENT;
    std::perror("zelt probe");

    // Waits for the last line written, which was sent to descriptor 2 after the others.
    ASSERT_TRUE(waitUntil([&] { return hasEntry(*cerrLog, QStringLiteral("zelt probe: No such file or directory")); }));
    const QString log = readText(logPath);
    const QString time = QStringLiteral("\\[\\d\\d:\\d\\d:\\d\\d\\] ");
    const struct {
        const char* colour;
        const char* text;
    } lines[] = {
        {"#ff0000", "disk Error here"},
        {"#ffa500", "low space WARNING"},
        {"#0000ff", "INFO started"},
        {"#000000", "plain &lt;b&gt;tag&lt;/b&gt;"},
        {"#000000", "zelt probe: No such file or directory"},
    };
    for (const auto& line : lines) {
        const QRegularExpression record(QStringLiteral("(^|\\n)<font color=\"%1\">").arg(QLatin1String(line.colour)) + time
                                        + QRegularExpression::escape(QString::fromLatin1(line.text))
                                        + QStringLiteral("</font>\\n"));
        EXPECT_TRUE(log.contains(record)) << line.text << "\n" << log.toStdString();
    }
    EXPECT_FALSE(log.contains(QStringLiteral("stream line"))) << log.toStdString();
    // The console created last receives what is written to the descriptors.
    EXPECT_TRUE(hasEntry(*cerrLog, QStringLiteral("plain <b>tag</b>")));
    EXPECT_FALSE(hasEntry(*coutLog, QStringLiteral("plain <b>tag</b>")));
}

TEST_F(LogConsoleTest, HtmlInALineIsShownLiterally)
{
    install();
    std::cout << "<b>bold</b> & <i>x</i>\n";
    ASSERT_TRUE(waitUntil([&] { return view.toPlainText().contains(QStringLiteral("<b>bold</b> & <i>x</i>")); }))
        << view.toPlainText().toStdString();
    EXPECT_TRUE(hasEntry(*coutLog, QStringLiteral("<b>bold</b> & <i>x</i>")));
}

TEST_F(LogConsoleTest, LogFileIsEmptiedOnceAtStartAndKeepsTheOpeningMessage)
{
    {
        QFile old(logPath);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Content left from an earlier run, which opening the consoles must remove.
        old.write("previous run\n");
    }
    install();
    writeFd(2, "this run\n");
    // Both consoles' opening messages survive: the second does not empty
    // the file again.
    ASSERT_TRUE(waitUntil([&] {
        const QString log = readText(logPath);
        return log.contains(QStringLiteral("this run"))
               && log.count(QStringLiteral("Log file opened successfully! ")) == 2;
    })) << readText(logPath).toStdString();
    EXPECT_FALSE(readText(logPath).contains(QStringLiteral("previous run")));
}

TEST_F(LogConsoleTest, DescriptorsComeBackInEitherOrderOfDestruction)
{
    struct stat terminal {};
    ASSERT_EQ(::fstat(1, &terminal), 0);
    for (bool reverse : {true, false}) {
        install();
        struct stat during {};
        ASSERT_EQ(::fstat(1, &during), 0);
        EXPECT_NE(during.st_ino, terminal.st_ino);
        if (reverse) {
            uninstall();
        } else {
            // Forward order: once the cout console is gone, a write to descriptor 1 must still
            // arrive at the cerr console.
            coutLog.reset();
            writeFd(1, "between\n");  // still reaches the cerr console
            EXPECT_TRUE(waitUntil([&] { return hasEntry(*cerrLog, QStringLiteral("between")); }));
            cerrLog.reset();
        }
        for (int fd : {1, 2}) {
            struct stat after {};
            ASSERT_EQ(::fstat(fd, &after), 0);
            EXPECT_EQ(after.st_ino, terminal.st_ino) << "fd " << fd << (reverse ? " reverse" : " forward");
            EXPECT_EQ(after.st_dev, terminal.st_dev);
        }
    }
    std::fflush(stdout);
    writeFd(1, "after both\n");
    EXPECT_TRUE(readText(terminalPath).endsWith(QStringLiteral("after both\n")));
}

TEST_F(LogConsoleTest, TerminalStillReceivesEveryLine)
{
    install();
    std::cout << "via cout\n";
    std::cerr << "via cerr" << std::endl;
    std::printf("via printf\n");
    std::fflush(stdout);
    writeFd(2, "via descriptor 2\n");
    ASSERT_TRUE(waitUntil([&] { return hasEntry(*cerrLog, QStringLiteral("via descriptor 2")); }));
    uninstall();
    const QString terminal = readText(terminalPath);
    for (const char* line : {"via cout\n", "via cerr\n", "via printf\n", "via descriptor 2\n"})
        EXPECT_TRUE(terminal.contains(QString::fromLatin1(line))) << line;
}

TEST_F(LogConsoleTest, EachDescriptorGoesOnToItsOwnOriginalAndBothToTheLog)
{
    // Standard error apart from standard output, as a script watching it has.
    const QString errorPath = scratch.filePath(QStringLiteral("standard-error.txt"));
    // Descriptor 2 is pointed at its own file before `install()`, so the consoles take this file
    // as descriptor 2's original.
    const int error = ::open(errorPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(error, 0);
    ::dup2(error, 2);
    ::close(error);

    install();
    struct Write {
        int fd;
        const char* line;
        bool ended;  // the line end comes with it, or in a later write
    };
    const Write writes[] = {
        {1, "first, to descriptor 1", true},
        {2, "FAILURE: second, to descriptor 2", true},
        {1, "third, to descriptor 1", true},
        {2, "fourth, to descriptor 2, its line end written apart", false},
    };
    // Each line is awaited before the next is written, so the order of the entries and of the log
    // file is the order of the writes.
    for (const Write& w : writes) {
        writeFd(w.fd, std::string(w.line) + (w.ended ? "\n" : ""));
        if (!w.ended)
            writeFd(w.fd, "\n");
        ASSERT_TRUE(waitUntil([&] { return hasEntry(*cerrLog, QString::fromLatin1(w.line)); })) << w.line;
    }
    // The log view's entries keep both, in the order written.
    QStringList wanted;
    for (const Write& w : writes)
        wanted << QString::fromLatin1(w.line);
    // All four lines, from both descriptors, are entries of the cerr console, because it was
    // created last.
    EXPECT_EQ(messagesAmong(*cerrLog, wanted), wanted);
    uninstall();

    const QString out = readText(terminalPath);
    const QString err = readText(errorPath);
    for (const Write& w : writes) {
        const QString line = QString::fromLatin1(w.line) + QLatin1Char('\n');
        // Each line must reach only the original of the descriptor it was written to.
        EXPECT_EQ(out.contains(line), w.fd == 1) << w.line << "\nstandard output:\n" << out.toStdString();
        EXPECT_EQ(err.contains(line), w.fd == 2) << w.line << "\nstandard error:\n" << err.toStdString();
    }
    // So does the log file.
    const QString log = readText(logPath);
    int previous = -1;
    // Each line must be found in the log file after the one before it. A line that is missing
    // gives -1 and fails the check.
    for (const Write& w : writes) {
        const int at = log.indexOf(QString::fromLatin1(w.line));
        EXPECT_GT(at, previous) << w.line;
        previous = at;
    }
}

TEST_F(LogConsoleTest, WriterOfFourMebibytesIsNotHeldUpByABusyGuiThread)
{
    install();
    constexpr int LINE_BYTES = 64;
    // 4 MiB in 64-byte lines is 65536 lines.
    constexpr int LINES = 4 * 1024 * 1024 / LINE_BYTES;
    auto lineText = [](int i) {
        char text[LINE_BYTES + 1];
        std::snprintf(text, sizeof(text), "bulk %08d %s\n", i, "payload..........................................");
        return std::string(text, LINE_BYTES);
    };

    // The GUI thread does not run its event loop until the writer is done.
    std::future<void> writer = std::async(std::launch::async, [&] {
        std::string chunk;
        for (int i = 0; i < LINES; ++i) {
            chunk += lineText(i);
            if (chunk.size() >= 4096) {
                writeFd(1, chunk);
                chunk.clear();
            }
        }
        writeFd(1, chunk);
    });
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "writer blocked";
    writer.get();

    // After the writer finishes, waits for the last line to become an entry. Then every bulk entry
    // is checked in order with none missing, and `droppedEntries()` must be 0.
    ASSERT_TRUE(waitUntil([&] { return hasEntry(*cerrLog, QString::fromStdString(lineText(LINES - 1)).chopped(1)); }, 120000));
    int next = 0;
    for (const LogEntry& entry : cerrLog->getLogs()) {
        if (!entry.message.startsWith(QStringLiteral("bulk ")))
            continue;
        ASSERT_EQ(entry.message, QString::fromStdString(lineText(next)).chopped(1)) << "entry " << next;
        ++next;
    }
    EXPECT_EQ(next, LINES);
    EXPECT_EQ(cerrLog->droppedEntries(), 0u);

    // The view holds only the newest lines, the last one among its last few
    // blocks: the log file's own opening line, printed from another thread,
    // may land after it.
    const QString lastLine = QString::fromStdString(lineText(LINES - 1)).chopped(1);
    ASSERT_TRUE(waitUntil([&] {
        QTextBlock block = view.document()->lastBlock();
        for (int k = 0; k < 4 && block.isValid(); ++k, block = block.previous())
            if (block.text().contains(lastLine))
                return true;
        return false;
    }));
    // The view keeps at most `VIEW_LINES` blocks, even after 65536 lines.
    EXPECT_LE(view.document()->blockCount(), LogControl::VIEW_LINES);

    // Every line reached the terminal too, whole and in order.
    uninstall();
    const QStringList terminal = readText(terminalPath).split(QLatin1Char('\n'));
    next = 0;
    for (const QString& line : terminal) {
        if (!line.startsWith(QStringLiteral("bulk ")))
            continue;
        ASSERT_EQ(line, QString::fromStdString(lineText(next)).chopped(1)) << "terminal line " << next;
        ++next;
    }
    EXPECT_EQ(next, LINES);
}

TEST_F(LogConsoleTest, EntriesStayWithinTheirBoundAndCountTheDropped)
{
    install();
    // The opening message reaches the cout console through its pipe.
    ASSERT_TRUE(waitUntil([&] { return coutLog->pipeLines() >= 1; }));
    constexpr int EXTRA = 25;
    const int total = LogControl::MAX_ENTRIES + EXTRA;
    const std::size_t before = static_cast<std::size_t>(coutLog->getLogs().size());
    // With M = `MAX_ENTRIES`, M + 25 lines are written after `before` entries. The oldest `before`
    // + 25 are dropped, so the first one kept is "n25", that is n(total − M). The results are read
    // without waiting, so stream lines must be entered during the write itself.
    for (int i = 0; i < total; ++i)
        std::cout << "n" << i << '\n';
    const QList<LogEntry> entries = coutLog->getLogs();
    EXPECT_EQ(entries.size(), LogControl::MAX_ENTRIES);
    EXPECT_EQ(coutLog->droppedEntries(), before + EXTRA);
    EXPECT_EQ(entries.last().message, QStringLiteral("n%1").arg(total - 1));
    EXPECT_EQ(entries.first().message, QStringLiteral("n%1").arg(total - LogControl::MAX_ENTRIES));
}
