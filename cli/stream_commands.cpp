// The commands that rehearse signal work: signal, tx and rx. They say what
// they would do; none of them touches a device.

#include "commands.h"
#include "logger.h"

#include <string>

namespace zelt_cli {

int handle_signal_command(const CommandParser& parser)
{
    // The default "help" is not "generate", so a bare "signal" logs "Unknown signal subcommand:
    // help" and returns 1; tx and rx behave the same way.
    const std::string sub = parser.get_positional(1, "help");
    if (sub != "generate") {
        Logger::error("Unknown signal subcommand: " + sub);
        return 1;
    }
    const std::string type = parser.get_option("type", "lfm");
    // The frequency is taken in hertz; std::to_string prints six decimals, so the default 2.69e9 /
    // 1e9 appears as "2.690000 GHz".
    const double freq = parser.get_option_double("freq", 2.69e9);
    const double bw = parser.get_option_double("bw", 2e7);
    const double duration = parser.get_option_double("duration", 0.001);
    // The default 3.072e7 Hz prints as "30.720000 MHz", the sample rate that config show reports.
    const double fs = parser.get_option_double("fs", 3.072e7);
    Logger::info("Generating " + type + " signal");
    Logger::info("  Frequency: " + std::to_string(freq / 1e9) + " GHz");
    Logger::info("  Bandwidth: " + std::to_string(bw / 1e6) + " MHz");
    // Duration here is in seconds, so the default 0.001 times 1000 prints as "1.000000 ms".
    Logger::info("  Duration: " + std::to_string(duration * 1000) + " ms");
    Logger::info("  Sample Rate: " + std::to_string(fs / 1e6) + " MHz");
    Logger::info("Signal generation not yet implemented");
    return 0;
}

int handle_tx_command(const CommandParser& parser)
{
    const std::string sub = parser.get_positional(1, "help");
    if (sub == "start") {
        // The default is empty, and an empty name suppresses the "Loading signal" line.
        const std::string file = parser.get_option("file", "");
        // "xdma" is the type that detect_devices gives the board.
        Logger::info("Starting TX on device: " + parser.get_option("device", "xdma"));
        if (!file.empty())
            Logger::info("Loading signal from: " + file);
        Logger::info("TX not yet implemented");
        return 0;
    }
    if (sub == "stop") {
        Logger::info("Stopping TX");
        return 0;
    }
    Logger::error("Unknown tx subcommand: " + sub);
    return 1;
}

int handle_rx_command(const CommandParser& parser)
{
    const std::string sub = parser.get_positional(1, "help");
    if (sub == "start") {
        Logger::info("Starting RX on device: " + parser.get_option("device", "xdma"));
        // Unlike signal's duration, this one is an integer count of milliseconds, so the default
        // prints as "1000 ms".
        Logger::info("Duration: " + std::to_string(parser.get_option_int("duration", 1000)) + " ms");
        Logger::info("Output file: " + parser.get_option("output", "rx_data.bin"));
        Logger::info("RX not yet implemented");
        return 0;
    }
    if (sub == "stop") {
        Logger::info("Stopping RX");
        return 0;
    }
    Logger::error("Unknown rx subcommand: " + sub);
    return 1;
}

}  // namespace zelt_cli
