#pragma once
// Numbers carried in recording and result file names.

#include <string>

// Between the first and the second underscore, read as a decimal integer
// (leading blanks and a sign accepted, reading stops at the first non-digit):
// "data_12_20250220.bin" gives 12. -1 when an underscore is missing, the
// field does not start with a number, or the number does not fit an int.
int extract_number_from_filename(const std::string& name);

// The same between the first underscore and the first full stop:
// "Result_7.bin" gives 7.
int extract_number_from_filename_div(const std::string& name);

// Order key of merged files: between the last underscore and the last full
// stop of the path; -1 under the same rules.
int merge_order_key(const std::string& path);

// The strict field of the dividers: every character a decimal digit (an empty
// field passes).
bool is_strict_number_field(const std::string& field);

// Reads the leading decimal integer of `text` as above; false when there is
// none or it does not fit an int.
bool read_leading_int(const std::string& text, int& value);
