// Saving both consoles' entries to one file.
#include "saved_log.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds an entry on one fixed day at 16:43 with the given second and millisecond, so a test can
// order entries down to the millisecond even though the saved text shows whole seconds only.
LogEntry at(int second, int ms, const char* source, const char* message)
{
    return LogEntry{QDateTime(QDate(2025, 2, 20), QTime(16, 43, second, ms)), QString::fromLatin1(source),
                    QString::fromUtf8(message)};
}

QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("<unreadable>");
    // The bytes are decoded with the local 8-bit encoding, so the expected non-Latin text below
    // relies on that encoding matching what writeSavedLog writes.
    return QString::fromLocal8Bit(file.readAll());
}

}  // namespace

TEST(SavedLog, BothConsolesInterleavedByTimeReplacingTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("session.txt"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Filling the file with 10000 bytes first shows that saving replaces the old contents
        // instead of appending or overwriting only the start.
        old.write(QByteArray(10000, 'o'));
    }

    // Ties are ordered by milliseconds: cout at 3.500 s comes before cerr at 3.900 s although both
    // print as :03, and at exactly 5.000 s the cout entry comes first.
    const QList<LogEntry> cout = {at(1, 0, "cout", "first"), at(3, 500, "cout", "third"), at(5, 0, "cout", "same time")};
    const QList<LogEntry> cerr = {at(2, 0, "cerr", "second <error>"), at(3, 900, "cerr", "fourth 数据"),
                                  at(5, 0, "cerr", "same time too")};
    ASSERT_TRUE(writeSavedLog(path, cout, cerr));
    EXPECT_EQ(readAll(path), QStringLiteral("[2025-02-20 16:43:01] (cout) first\n"
                                            "[2025-02-20 16:43:02] (cerr) second <error>\n"
                                            "[2025-02-20 16:43:03] (cout) third\n"
                                            "[2025-02-20 16:43:03] (cerr) fourth 数据\n"
                                            "[2025-02-20 16:43:05] (cout) same time\n"
                                            "[2025-02-20 16:43:05] (cerr) same time too\n"));

    // Two empty lists still rewrite the file, truncating it to nothing.
    ASSERT_TRUE(writeSavedLog(path, {}, {}));
    EXPECT_EQ(readAll(path), QString());
}

TEST(SavedLog, UnwritablePathFailsWithoutCreatingAnything)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The parent folders do not exist, so the write has to fail and must leave no file behind.
    const QString path = dir.filePath(QStringLiteral("missing/folder/log.txt"));
    EXPECT_FALSE(writeSavedLog(path, {at(1, 0, "cout", "x")}, {}));
    EXPECT_FALSE(QFile::exists(path));
}
