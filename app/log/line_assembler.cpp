/*
 * Buffers raw bytes until a line feed or the length cap ends a line, then decodes that line in one
 * piece. append handles bulk input and put one byte at a time; both hand finished lines out
 * through takePartial, which also empties the buffer.
 */
#include "line_assembler.h"

#include <algorithm>
#include <cstring>

void LineAssembler::append(const char* bytes, std::size_t count, QStringList& lines)
{
    const char* p = bytes;
    const char* end = bytes + count;
    while (p < end) {
        // span never takes pending past MAX_LINE_BYTES: with 65530 bytes pending and 10 new bytes,
        // six are added, the full buffer is cut as a line, and the last four start the next one.
        const std::size_t room = MAX_LINE_BYTES - pending.size();
        const std::size_t span = std::min(static_cast<std::size_t>(end - p), room);
        const void* found = std::memchr(p, '\n', span);
        if (found) {
            const char* stop = static_cast<const char*>(found);
            pending.append(p, static_cast<std::size_t>(stop - p));
            lines.append(takePartial());
            p = stop + 1;
        } else {
            pending.append(p, span);
            p += span;
            if (pending.size() >= MAX_LINE_BYTES)
                lines.append(takePartial());
        }
    }
}

bool LineAssembler::put(char byte, QString& line)
{
    // A line feed always ends a line, an empty one included.
    if (byte != '\n') {
        pending.push_back(byte);
        if (pending.size() < MAX_LINE_BYTES)
            return false;
    }
    line = takePartial();
    return true;
}

QString LineAssembler::takePartial()
{
    const QString line = QString::fromLocal8Bit(pending.data(), static_cast<int>(pending.size()));
    pending.clear();
    return line;
}
