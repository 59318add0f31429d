#pragma once
// One handler per zelt-cli command. Each reads its subcommand (the second
// positional argument) and options from the parser, logs what it does and
// returns the process exit code.

#include "command_parser.h"

namespace zelt_cli {

int handle_device_command(const CommandParser& parser);
int handle_signal_command(const CommandParser& parser);
int handle_tx_command(const CommandParser& parser);
int handle_rx_command(const CommandParser& parser);
int handle_test_command(const CommandParser& parser);
int handle_config_command(const CommandParser& parser);

}  // namespace zelt_cli
