#pragma once
// One line shown by a log console.

#include <QDateTime>
#include <QMetaType>
#include <QString>

struct LogEntry {
    QDateTime timestamp;  // local time the line was completed and formatted
    QString source;       // "cout" or "cerr": the console that showed it
    QString message;      // the text as written, no line end, not escaped
};

Q_DECLARE_METATYPE(LogEntry)
