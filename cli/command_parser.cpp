/*
 * Splits the arguments after the program name into options (key to value), flags and positional
 * words once, in the constructor, and answers every lookup from those three collections. A key
 * given again overwrites its earlier value, and a word starting with '-' is never taken as a
 * value, so a negative number needs the "--key=-5" form. The numeric getters accept only decimal
 * text and otherwise return the caller's default.
 */
#include "command_parser.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace zelt_cli {

namespace {

bool starts_with(const std::string& s, const char* prefix)
{
    // rfind starting at position 0 can only match there, so this is a prefix test.
    return s.rfind(prefix, 0) == 0;
}

// Where the digits of a decimal number start, after blanks and one sign;
// nullptr when no decimal digit (or, for a fraction, '.' and a digit) is there.
const char* decimal_start(const char* p, bool fraction)
{
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '+' || *p == '-')
        ++p;
    if (std::isdigit(static_cast<unsigned char>(*p)))
        return p;
    // With fraction set, ".5" and "-.5" are accepted too, as strtod reads them.
    if (fraction && *p == '.' && std::isdigit(static_cast<unsigned char>(p[1])))
        return p;
    return nullptr;
}

}  // namespace

CommandParser::CommandParser(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
        args_.emplace_back(argv[i]);
    parse();
}

// A lone "-" stays positional, "--" alone takes the empty key, and "-k=v" keeps "k=v" as its key
// because only the long form splits on '='.
void CommandParser::parse()
{
    for (size_t i = 0; i < args_.size(); ++i) {
        const std::string& arg = args_[i];
        if (starts_with(arg, "--"))
            take_key(arg.substr(2), i, true);
        else if (starts_with(arg, "-") && arg.size() > 1)
            take_key(arg.substr(1), i, false);
        else
            positional_.push_back(arg);
    }
}

void CommandParser::take_key(const std::string& key, size_t& i, bool allow_equals)
{
    const size_t eq = allow_equals ? key.find('=') : std::string::npos;
    if (eq != std::string::npos) {
        options_[key.substr(0, eq)] = key.substr(eq + 1);
    } else if (i + 1 < args_.size() && !starts_with(args_[i + 1], "-")) {
        options_[key] = args_[i + 1];
        ++i;
    } else {
        flags_.insert(key);
    }
}

bool CommandParser::has_flag(const std::string& key) const
{
    return flags_.count(key) != 0;
}

std::string CommandParser::get_option(const std::string& key, const std::string& def) const
{
    auto it = options_.find(key);
    return it == options_.end() ? def : it->second;
}

int CommandParser::get_option_int(const std::string& key, int def) const
{
    auto it = options_.find(key);
    // decimal_start rejects "abc", which strtol would read as 0; "12abc" still gives 12.
    if (it == options_.end() || !decimal_start(it->second.c_str(), false))
        return def;
    errno = 0;
    const long v = std::strtol(it->second.c_str(), nullptr, 10);
    // Checks int range as well as ERANGE, since long may be wider than int.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return def;
    return static_cast<int>(v);
}

double CommandParser::get_option_double(const std::string& key, double def) const
{
    auto it = options_.find(key);
    if (it == options_.end())
        return def;
    const char* text = it->second.c_str();
    const char* digits = decimal_start(text, true);
    if (!digits)
        return def;
    // strtod would read "0x10" as sixteen; as a decimal number it is 0.
    std::string decimal = it->second;
    // Keeps the text only up to and including that '0', so " -0x10" becomes " -0".
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        decimal.assign(text, digits + 1);
    errno = 0;
    const double v = std::strtod(decimal.c_str(), nullptr);
    // Overflow such as "1e999" sets ERANGE and returns def.
    if (errno == ERANGE || !std::isfinite(v))
        return def;
    return v;
}

std::string CommandParser::get_positional(size_t index, const std::string& def) const
{
    return index < positional_.size() ? positional_[index] : def;
}

}  // namespace zelt_cli
