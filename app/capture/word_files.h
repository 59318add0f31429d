#pragma once
// Files of 32-bit words.

#include <QString>
#include <QVector>

#include <string>
#include <vector>

// Word-vector file: the count N as an unsigned 32-bit little-endian word, then
// the N words. Reports through the Qt debug and warning streams; a file that
// cannot be opened or written is reported and left out (a partial file is
// removed).
void save_buffer(const QVector<unsigned int>& words, const QString& fileName);

// Raw word file: the words only, host (little-endian) order. Throws
// std::runtime_error when the file cannot be opened or fully written.
void save_to_binary_file(const std::vector<unsigned int>& words, const std::string& path);
