/*
 * Tests CommandParser, which takes argc and argv and sorts the words after the program name into
 * positionals, key/value options and flags. parse() puts a program name at argv[0], as main would
 * receive it. The first test runs a table of argument vectors, edge forms included, and checks
 * each kind of result. The other two tests check lookup of a positional by index with a fallback
 * default, and conversion of option values to int and double.
 */
#include "command_parser.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using zelt_cli::CommandParser;

namespace {

// argv holds pointers into the strings of args, so they are valid only while args lives.
CommandParser parse(const std::vector<std::string>& args)
{
    // The program name takes argv[0]; the test below expects args() to leave it out.
    std::vector<const char*> argv{"zelt-cli"};
    for (const auto& a : args)
        argv.push_back(a.c_str());
    return CommandParser(static_cast<int>(argv.size()), argv.data());
}

// Expected result of one argument vector: option pairs, the set of flags, and the positionals in
// order.
struct ParseCase {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> options;
    std::set<std::string> flags;
    std::vector<std::string> positional;
};

}  // namespace

TEST(CommandParser, SplitsArgumentsIntoOptionsFlagsAndPositionals)
{
    const ParseCase cases[] = {
        {{}, {}, {}, {}},
        {{"device", "list"}, {}, {}, {"device", "list"}},
        {{"device", "list", "--help"}, {}, {"help"}, {"device", "list"}},
        // The word after a key is its value, even when a command was meant.
        {{"--help", "device"}, {{"help", "device"}}, {}, {}},
        {{"--freq=1e9", "signal", "generate"}, {{"freq", "1e9"}}, {}, {"signal", "generate"}},
        {{"--k=a=b"}, {{"k", "a=b"}}, {}, {}},
        {{"--k="}, {{"k", ""}}, {}, {}},
        // A value starting with '-' is not taken: "-5" is the flag "5".
        {{"signal", "generate", "--freq", "-5"}, {}, {"freq", "5"}, {"signal", "generate"}},
        {{"-h"}, {}, {"h"}, {}},
        {{"-d", "xdma", "rx"}, {{"d", "xdma"}}, {}, {"rx"}},
        // The short form has no "=" form.
        {{"-d=x"}, {}, {"d=x"}, {}},
        {{"-"}, {}, {}, {"-"}},
        {{"tx", "start", "--file", "a.bin", "--device", "loop"}, {{"file", "a.bin"}, {"device", "loop"}}, {}, {"tx", "start"}},
        // "--" alone is the empty key, and takes the next word as its value.
        {{"rx", "--verbose", "--", "x"}, {{"", "x"}}, {"verbose"}, {"rx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandParser p = parse(c.args);
        // args() gives back every word after the program name, in order, whatever kind it was
        // sorted into.
        EXPECT_EQ(p.args(), c.args);
        EXPECT_EQ(p.get_positional(), c.positional);
        for (const auto& [key, value] : c.options)
            EXPECT_EQ(p.get_option(key, "<absent>"), value) << key;
        for (const auto& f : c.flags)
            EXPECT_TRUE(p.has_flag(f)) << f;
        // A key taken as an option must not also count as a flag, unless the case lists it in
        // both.
        for (const auto& [key, value] : c.options) {
            if (c.flags.count(key) == 0) {
                EXPECT_FALSE(p.has_flag(key)) << key;
            }
        }
    }
}

// Indexes count positionals only: 2 is "mode", and 3, one past the end, gives the default.
TEST(CommandParser, PositionalByIndexFallsBackToDefault)
{
    const CommandParser p = parse({"config", "set", "mode"});
    EXPECT_EQ(p.get_positional(0, "d"), "config");
    EXPECT_EQ(p.get_positional(2, "d"), "mode");
    EXPECT_EQ(p.get_positional(3, "d"), "d");
    EXPECT_EQ(p.get_positional(99, ""), "");
}

TEST(CommandParser, NumericOptionsConvertOrKeepTheDefault)
{
    struct Case {
        std::string value;
        int as_int;
        double as_double;
    };
    // A value converts from its leading number, and the default stays when no number starts it or
    // the result does not fit. For example, "12abc" gives 12, "1e9" gives int 1 but double 1e9,
    // ".5" has no int, "99999999999" overflows an int, "1e999" overflows a double, and "0x10"
    // reads only its "0".
    const Case cases[] = {
        {"250", 250, 250.0},
        {"  42", 42, 42.0},
        {"+7", 7, 7.0},
        {"-3", -3, -3.0},
        {"12abc", 12, 12.0},
        {"1e9", 1, 1e9},
        {"2.5", 2, 2.5},
        {".5", -1, 0.5},
        {"abc", -1, -1.0},
        {"", -1, -1.0},
        {"-", -1, -1.0},
        {"99999999999", -1, 99999999999.0},
        {"1e999", 1, -1.0},
        {"inf", -1, -1.0},
        {"nan", -1, -1.0},
        {"0x10", 0, 0.0},
        {"-0x1p3", 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("value \"" + c.value + "\"");
        // The "=" form is used so that values such as "-3" stay values; as separate words they
        // would become flags.
        const std::string arg = "--n=" + c.value;
        const CommandParser p = parse({arg});
        EXPECT_EQ(p.get_option_int("n", -1), c.as_int);
        EXPECT_DOUBLE_EQ(p.get_option_double("n", -1.0), c.as_double);
    }
    // An option that was never given keeps the caller's default for both conversions.
    const CommandParser none = parse({"rx"});
    EXPECT_EQ(none.get_option_int("duration", 1000), 1000);
    EXPECT_DOUBLE_EQ(none.get_option_double("freq", 2.69e9), 2.69e9);
}
