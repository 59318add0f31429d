// The config command: shows the fixed configuration; "set" only echoes, as
// the tool keeps no configuration of its own.

#include "commands.h"
#include "logger.h"

#include <iostream>

namespace zelt_cli {

int handle_config_command(const CommandParser& parser)
{
    const std::string sub = parser.get_positional(1, "show");
    if (sub == "show") {
        Logger::info("Current configuration:");
        std::cout << "  TX Frequency: " << 2.69 << " GHz\n"
                  << "  RX Frequency: " << 2.69 << " GHz\n"
                  << "  Sample Rate: " << 30.72 << " MHz\n"
                  << "  TX Gain: " << 10 << " dB\n"
                  << "  RX Gain: " << 10 << " dB\n"
                  << std::flush;
        return 0;
    }
    if (sub == "set") {
        Logger::info("Setting " + parser.get_positional(2, "") + " = " + parser.get_positional(3, ""));
        return 0;
    }
    Logger::error("Unknown config subcommand: " + sub);
    return 1;
}

}  // namespace zelt_cli
