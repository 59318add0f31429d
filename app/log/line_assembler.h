#pragma once
// Cuts a byte stream into lines. Bytes are kept until their line is
// complete and decoded (local 8-bit encoding, UTF-8 here) a whole line at a
// time, so a character split between two writes or two pipe reads is not
// garbled. Not thread-safe: each user serialises its own.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>

class LineAssembler {
public:
    // A line longer than this without a line feed is cut here, so a writer
    // that never ends its line cannot grow the buffer without bound.
    static constexpr std::size_t MAX_LINE_BYTES = 64 * 1024;

    // Adds bytes; appends every line they complete to lines (without the
    // line feed).
    void append(const char* bytes, std::size_t count, QStringList& lines);
    // Adds one byte; true and the line in line when it completed one.
    bool put(char byte, QString& line);
    bool hasPartial() const { return !pending.empty(); }
    // The bytes of the unfinished line, decoded; the buffer is emptied.
    QString takePartial();

private:
    std::string pending;
};
