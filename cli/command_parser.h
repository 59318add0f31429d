#pragma once
// Arguments of zelt-cli: "--key value", "--key=value" and "-k value" are
// options, a "--key" or "-k" with no value after it is a flag, anything else
// is positional.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zelt_cli {

class CommandParser {
public:
    // The arguments after the program name (argv[1] .. argv[argc-1]).
    CommandParser(int argc, const char* const* argv);

    bool has_flag(const std::string& key) const;
    std::string get_option(const std::string& key, const std::string& def) const;
    // Decimal conversion (leading blanks and a sign allowed, stops at the
    // first character that does not fit); `def` when the key is absent, the
    // value has no number at its start, or the number is out of range.
    int get_option_int(const std::string& key, int def) const;
    // As above for a decimal floating number; also `def` for a value that is
    // not finite (hexadecimal, "inf", "nan" are not decimal numbers).
    double get_option_double(const std::string& key, double def) const;
    const std::vector<std::string>& get_positional() const { return positional_; }
    std::string get_positional(size_t index, const std::string& def) const;

    const std::vector<std::string>& args() const { return args_; }

private:
    void parse();
    void take_key(const std::string& key, size_t& i, bool allow_equals);

    std::vector<std::string> args_;
    std::map<std::string, std::string> options_;
    std::set<std::string> flags_;
    std::vector<std::string> positional_;
};

}  // namespace zelt_cli
