/*
 * Turns console lines into text: the HTML line used by the view and the log file, a colour chosen
 * by keyword, and the plain line of a saved log.
 */
#include "log_format.h"

QString formatViewLine(const QColor& colour, const QTime& time, const QString& line)
{
    return QStringLiteral("<font color=\"%1\">[%2] %3</font>")
        .arg(colour.name(QColor::HexRgb), time.toString(QStringLiteral("HH:mm:ss")), line.toHtmlEscaped());
}

QColor severityColour(const QString& line)
{
    // The match is on substrings, so "[INFO] ERROR ..." is red because ERROR is tested first.
    if (line.contains(QLatin1String("ERROR"), Qt::CaseInsensitive))
        return QColor(255, 0, 0);
    if (line.contains(QLatin1String("WARNING"), Qt::CaseInsensitive))
        return QColor(255, 165, 0);
    if (line.contains(QLatin1String("INFO"), Qt::CaseInsensitive))
        return QColor(0, 0, 255);
    return QColor(0, 0, 0);
}

QString formatSavedLogLine(const LogEntry& entry)
{
    return QStringLiteral("[") + entry.timestamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
           + QStringLiteral("] (") + entry.source + QStringLiteral(") ") + entry.message;
}
