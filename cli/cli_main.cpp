// zelt-cli: lists devices and shows or rehearses operations from a shell.

#include "command_parser.h"
#include "commands.h"
#include "help_text.h"
#include "logger.h"

#include <exception>
#include <string>

using namespace zelt_cli;

namespace {

// Routes on the first positional word; an unknown word logs an error and prints help with exit
// code 1, while "help" exits 0.
int dispatch(const CommandParser& parser)
{
    const std::string command = parser.get_positional(0, "");
    if (command == "device")
        return handle_device_command(parser);
    if (command == "signal")
        return handle_signal_command(parser);
    if (command == "tx")
        return handle_tx_command(parser);
    if (command == "rx")
        return handle_rx_command(parser);
    if (command == "test")
        return handle_test_command(parser);
    if (command == "config")
        return handle_config_command(parser);
    if (command == "help") {
        print_help();
        return 0;
    }
    Logger::error("Unknown command: " + command);
    print_help();
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    Logger::init("", Logger::INFO);
    Logger::info("ZELT CLI started");
    print_banner();

    const CommandParser parser(argc, argv);
    // No arguments at all, or a help flag anywhere, prints help and exits 0 before any command is
    // looked at.
    if (parser.args().empty() || parser.has_flag("help") || parser.has_flag("h")) {
        print_help();
        return 0;
    }
    // Reached with only flags or options, as in "zelt-cli --verbose", which exits with 1.
    if (parser.get_positional().empty()) {
        Logger::error("No command specified");
        print_help();
        return 1;
    }
    // Any std::exception from a handler is logged and ends the program with 1.
    try {
        return dispatch(parser);
    } catch (const std::exception& e) {
        Logger::error(std::string("Fatal error: ") + e.what());
        return 1;
    }
}
