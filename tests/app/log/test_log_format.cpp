// Line formats of the log console and the cutting of byte streams into lines.
#include "line_assembler.h"
#include "log_format.h"

#include <gtest/gtest.h>

#include <string>

// The colour is written as its lower-case hex name, the time is zero-padded (9, 5, 7 gives
// 09:05:07), and the text is HTML-escaped. An empty text still keeps the bracket, the time and the
// space after it.
TEST(LogFormat, ViewLineCarriesColourTimeAndEscapedText)
{
    struct Case {
        QColor colour;
        QString line;
        QString html;
    };
    const QTime time(9, 5, 7);
    const Case cases[] = {
        {Qt::black, QStringLiteral("abc"), QStringLiteral("<font color=\"#000000\">[09:05:07] abc</font>")},
        {Qt::red, QStringLiteral("<b>x</b> & \"y\""),
         QStringLiteral("<font color=\"#ff0000\">[09:05:07] &lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot;</font>")},
        {QColor(255, 165, 0), QString(), QStringLiteral("<font color=\"#ffa500\">[09:05:07] </font>")},
        // A %1 in the text must not be taken for an argument.
        {Qt::blue, QStringLiteral("100% %1 %3"), QStringLiteral("<font color=\"#0000ff\">[09:05:07] 100% %1 %3</font>")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatViewLine(c.colour, time, c.line), c.html) << c.line.toStdString();
}

// The check goes by keyword priority, not by position in the line. "warning and error both" is
// red, because error is checked before warning. Any line containing "info", as in "information",
// is blue.
TEST(LogFormat, SeverityColourFirstMatchIgnoringCase)
{
    struct Case {
        const char* line;
        const char* colour;
    };
    const Case cases[] = {
        {"disk ERROR: full", "#ff0000"},
        {"an error occurred", "#ff0000"},
        {"warning and error both", "#ff0000"},
        {"WARNING: low space", "#ffa500"},
        {"Warning with info", "#ffa500"},
        {"[INFO] started", "#0000ff"},
        {"information", "#0000ff"},
        {"plain line", "#000000"},
        {"", "#000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(severityColour(QString::fromLatin1(c.line)).name(), QString::fromLatin1(c.colour)) << c.line;
}

// The saved line keeps the date and the time to the second, so the 678 ms are dropped. The source
// goes in parentheses, and the message is written unescaped.
TEST(LogFormat, SavedLogLine)
{
    const LogEntry entry{QDateTime(QDate(2025, 2, 20), QTime(16, 43, 45, 678)), QStringLiteral("cout"),
                         QStringLiteral("<b>数据</b>")};
    EXPECT_EQ(formatSavedLogLine(entry), QStringLiteral("[2025-02-20 16:43:45] (cout) <b>数据</b>"));
}

// Bytes without a line feed stay pending. `takePartial()` returns them and clears the pending
// state. Each bare line feed yields one empty line.
TEST(LineAssembler, LinesArePendingUntilTheirLineFeed)
{
    LineAssembler lines;
    QStringList out;
    lines.append("abc", 3, out);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(lines.hasPartial());
    lines.append("\n", 1, out);
    EXPECT_EQ(out, QStringList({QStringLiteral("abc")}));

    out.clear();
    lines.append("a\nb\nc", 5, out);
    EXPECT_EQ(out, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(lines.takePartial(), QStringLiteral("c"));
    EXPECT_FALSE(lines.hasPartial());

    out.clear();
    lines.append("\n\n", 2, out);
    EXPECT_EQ(out, QStringList({QString(), QString()}));
}

// The text is four three-byte characters and a line feed, 13 bytes in all. Every cut from 1 to 12
// splits it somewhere, several times in the middle of a character, and each time the result must
// be one whole line.
TEST(LineAssembler, CharacterSplitBetweenTwoChunksIsDecodedWhole)
{
    const std::string text = "接收成功\n";
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
        LineAssembler lines;
        QStringList out;
        lines.append(text.data(), cut, out);
        lines.append(text.data() + cut, text.size() - cut, out);
        ASSERT_EQ(out.size(), 1) << cut;
        EXPECT_EQ(out[0], QStringLiteral("接收成功")) << cut;
    }
    // Byte by byte, as single-character puts deliver it.
    LineAssembler lines;
    QString line;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        EXPECT_FALSE(lines.put(text[i], line));
    EXPECT_TRUE(lines.put('\n', line));
    EXPECT_EQ(line, QStringLiteral("接收成功"));
}

TEST(LineAssembler, EndlessLineIsCutAtTheBound)
{
    LineAssembler lines;
    QStringList out;
    // The chunk is `MAX_LINE_BYTES` + 10 bytes with no line feed. It must give one line of exactly
    // `MAX_LINE_BYTES` characters (all ASCII, so bytes and characters match), with the last 10
    // left pending.
    const std::string chunk(LineAssembler::MAX_LINE_BYTES + 10, 'q');
    lines.append(chunk.data(), chunk.size(), out);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].size(), static_cast<int>(LineAssembler::MAX_LINE_BYTES));
    EXPECT_EQ(lines.takePartial().size(), 10);
}
