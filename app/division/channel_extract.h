#pragma once
// One channel out of a result file of eight-channel sample instants.

#include <QString>

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

// Copies bytes 4c..4c+3 of every whole 32-byte record of `in` to `out`.
// `records` receives the number of records copied, `leftover` the bytes of a
// trailing partial record (dropped). False when a write fails.
bool copy_channel(std::istream& in, std::ostream& out, int channel, std::uint64_t& records,
                  std::uint64_t& leftover);

// "Result_Div_r/<name>" -> `output`, channel 0..7; another channel is refused
// before any file is touched.
void extract_channel(const std::string& name, const std::string& output, int channel);

// The result files of "Result_Div_r" ("Result_*.bin*", by divided-file number)
// -> "Result_Div/Result_<i>_channel_<c>.bin", after emptying "Result_Div".
// `channelText` is the operator's entry, read as a decimal integer ("Failed"
// and channel 0 when it is not one).
void extract_channel_data(const QString& channelText);
