/*
 * Reads integers out of the fields of file names. read_leading_int parses with sign and range
 * checks. fieldNumber cuts out a field and maps any failure to -1. The three extractors differ
 * only in which underscore and which delimiter bound the field.
 */
#include "number_fields.h"

#include <cctype>
#include <climits>

bool read_leading_int(const std::string& text, int& value)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::size_t digits = i;
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        // Stopping once the magnitude passes INT_MAX + 1 keeps v within long long and still admits
        // -2147483648.
        if (v > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    // Fails when no digit follows the blanks and sign, as for "ab" or "-".
    if (i == digits)
        return false;
    if (negative)
        v = -v;
    if (v > INT_MAX || v < INT_MIN)
        return false;
    value = static_cast<int>(v);
    return true;
}

namespace {

int fieldNumber(const std::string& text, std::size_t from, std::size_t to)
{
    // A missing delimiter, or one that comes before the underscore, gives -1: "data_12.bin" has no
    // second underscore.
    if (from == std::string::npos || to == std::string::npos || to < from)
        return -1;
    int v = -1;
    return read_leading_int(text.substr(from, to - from), v) ? v : -1;
}

}  // namespace

int extract_number_from_filename(const std::string& name)
{
    const std::size_t first = name.find('_');
    if (first == std::string::npos)
        return -1;
    const std::size_t second = name.find('_', first + 1);
    return fieldNumber(name, first + 1, second);
}

int extract_number_from_filename_div(const std::string& name)
{
    const std::size_t first = name.find('_');
    if (first == std::string::npos)
        return -1;
    // Takes the first full stop of the whole name, so "a.b_3" gives -1.
    return fieldNumber(name, first + 1, name.find('.'));
}

int merge_order_key(const std::string& path)
{
    const std::size_t under = path.rfind('_');
    if (under == std::string::npos)
        return -1;
    return fieldNumber(path, under + 1, path.rfind('.'));
}

bool is_strict_number_field(const std::string& field)
{
    // An empty field has no character to fail on and passes.
    for (const char ch : field)
        if (!std::isdigit(static_cast<unsigned char>(ch)))
            return false;
    return true;
}
