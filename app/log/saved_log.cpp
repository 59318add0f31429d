/*
 * Merges the entries of both consoles into one list ordered by timestamp and writes that list to a
 * file, one formatted line per entry. The result is reported only as a bool.
 */
#include "saved_log.h"

#include "log_format.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>

QList<LogEntry> mergeLogsByTime(const QList<LogEntry>& coutEntries, const QList<LogEntry>& cerrEntries)
{
    // The cout entries go first, so stable_sort, which keeps equal elements in their order, breaks
    // ties in cout's favour. For example, two entries both stamped 5 keep cout's ahead of cerr's.
    QList<LogEntry> all = coutEntries;
    all.append(cerrEntries);
    std::stable_sort(all.begin(), all.end(),
                     [](const LogEntry& a, const LogEntry& b) { return a.timestamp < b.timestamp; });
    return all;
}

bool writeSavedLog(const QString& path, const QList<LogEntry>& coutEntries, const QList<LogEntry>& cerrEntries)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&file);
    for (const LogEntry& entry : mergeLogsByTime(coutEntries, cerrEntries))
        out << formatSavedLogLine(entry) << '\n';
    out.flush();
    // Both are checked because the text stream and the file device each keep their own error state
    // after the flush.
    return out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
}
