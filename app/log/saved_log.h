#pragma once
// Writing both consoles' entries to a file the operator chose.

#include "log_entry.h"

#include <QList>
#include <QString>

// The entries of both consoles in one list, ascending by time; entries with
// equal times keep cout before cerr and their own order.
QList<LogEntry> mergeLogsByTime(const QList<LogEntry>& coutEntries, const QList<LogEntry>& cerrEntries);

// Replaces the content of path with one saved-log line per merged entry, in
// the platform's default text encoding. False when the file cannot be
// opened or written; nothing is reported.
bool writeSavedLog(const QString& path, const QList<LogEntry>& coutEntries, const QList<LogEntry>& cerrEntries);
