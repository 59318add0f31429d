/*
 * Prints two fixed texts to standard output: a framed banner and the command summary with usage
 * examples. Each function flushes before returning, so its text is out before any later stderr
 * message or log line. Neither reads arguments or shared state.
 */
#include "help_text.h"

#include <iostream>

namespace zelt_cli {

void print_banner()
{
    // The inner lines are wider than the frame; that is the banner's form.
    std::cout << "\n";
    std::cout << "╔════════════════════════════════════════════════════════════╗\n";
    std::cout << "║         ZELT — Velmora Hardware Driver CLI v0.1                ║\n";
    std::cout << "║    Radar Signal Processing & Hardware Control Tool        ║\n";
    std::cout << "╚════════════════════════════════════════════════════════════╝\n";
    std::cout << "\n";
    // Flushing here keeps the banner ahead of anything written to stderr straight after it.
    std::cout << std::flush;
}

void print_help()
{
    // The listed commands are the six handlers in commands.h plus help. The example options match
    // what the handlers read; the --freq value is in hertz, since handle_signal_command divides it
    // by 1e9 to print GHz.
    std::cout << "Usage: zelt-cli [COMMAND] [OPTIONS]\n\n"
                 "Commands:\n"
                 "  device      Device management and detection\n"
                 "  signal      Signal generation and processing\n"
                 "  tx          Transmit operations\n"
                 "  rx          Receive operations\n"
                 "  test        Hardware testing\n"
                 "  config      Configuration management\n"
                 "  help        Show this help message\n"
                 "\nExamples:\n"
                 "  zelt-cli device list\n"
                 "  zelt-cli device detect\n"
                 "  zelt-cli signal generate --type lfm --freq 2.69e9\n"
                 "  zelt-cli rx start --device xdma\n"
                 "  zelt-cli tx start --file signal.bin\n"
                 "\nFor detailed help: zelt-cli [COMMAND] --help\n"
              << std::flush;
}

}  // namespace zelt_cli
