// zelt-cli's command line: the input split at NULs into arguments, parsed,
// every key it holds read back as text and as numbers, and the commands that
// touch no device run on it (their output goes to standard output).

#include "command_parser.h"
#include "commands.h"
#include "logger.h"

#include "fuzz_input.h"

#include <cmath>

using namespace zelt_cli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool logging = Logger::init("", Logger::ERROR);
    (void)logging;
    fuzz::CommandLine line("zelt-cli", data, size);
    const CommandParser parser(line.argc(), line.argv());
    for (const std::string& arg : parser.args()) {
        const std::size_t dashes = arg.rfind("--", 0) == 0 ? 2 : arg.rfind("-", 0) == 0 ? 1 : 0;
        std::string key = arg.substr(dashes);
        key = key.substr(0, key.find('='));
        parser.has_flag(key);
        parser.get_option(key, "");
        parser.get_option_int(key, -7);
        const double d = parser.get_option_double(key, 0.5);
        if (!std::isfinite(d))
            __builtin_trap();  // numbers handed out are always finite
    }
    const std::string command = parser.get_positional(0, "");
    if (command == "signal")
        handle_signal_command(parser);
    else if (command == "tx")
        handle_tx_command(parser);
    else if (command == "rx")
        handle_rx_command(parser);
    else if (command == "config")
        handle_config_command(parser);
    return 0;
}
