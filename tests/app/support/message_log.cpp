/*
 * Routes Qt warning and critical messages into one mutex-guarded list that every MessageLog
 * shares; building a MessageLog clears the list and installs the handler, and destroying it
 * restores the handler it replaced.
 */
#include "message_log.h"

#include <mutex>

namespace {
std::mutex logMutex;
QStringList collected;
}  // namespace

MessageLog::MessageLog()
{
    std::lock_guard<std::mutex> lock(logMutex);
    collected.clear();
    previous = qInstallMessageHandler(&MessageLog::handler);
}

MessageLog::~MessageLog()
{
    qInstallMessageHandler(previous);
}

void MessageLog::handler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return;
    std::lock_guard<std::mutex> lock(logMutex);
    collected.append(message);
}

QStringList MessageLog::warnings() const
{
    std::lock_guard<std::mutex> lock(logMutex);
    return collected;
}

int MessageLog::countWarnings(const QString& text) const
{
    int n = 0;
    // Counts the messages that contain the text, not the occurrences within one message.
    for (const QString& w : warnings())
        if (w.contains(text))
            ++n;
    return n;
}
