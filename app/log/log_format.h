#pragma once
// Text formats of the log console: the view's HTML line, the colour of a
// line read from the descriptors, and a saved log's line.

#include "log_entry.h"

#include <QColor>
#include <QString>
#include <QTime>

// "<font color=\"#rrggbb\">[HH:mm:ss] line</font>", line HTML-escaped.
QString formatViewLine(const QColor& colour, const QTime& time, const QString& line);

// First match wins, case ignored: "ERROR" red, "WARNING" orange #ffa500,
// "INFO" blue, anything else black.
QColor severityColour(const QString& line);

// "[yyyy-MM-dd HH:mm:ss] (source) message" without line end.
QString formatSavedLogLine(const LogEntry& entry);
