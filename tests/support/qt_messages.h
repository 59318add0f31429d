/*
 * Collects Qt messages while an instance lives: the constructor installs a handler that appends
 * debug messages to debug() and every other type to warnings(), and the destructor restores the
 * previous handler. The lists are static, so entries from earlier instances stay unless cleared.
 */
#pragma once
// Records Qt debug and warning messages while in scope.

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QtMessages {
public:
    QtMessages() { previous_ = qInstallMessageHandler(&QtMessages::handle); }
    ~QtMessages() { qInstallMessageHandler(previous_); }
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    static QStringList& debug()
    {
        static QStringList d;
        return d;
    }
    static QStringList& warnings()
    {
        static QStringList w;
        return w;
    }
    static bool any(const QStringList& list, const QString& part)
    {
        for (const QString& s : list)
            if (s.contains(part))
                return true;
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        (type == QtDebugMsg ? debug() : warnings()).append(text);
    }
    QtMessageHandler previous_;
};
