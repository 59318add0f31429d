#pragma once

namespace zelt_cli {

// The program's banner and its general help, on standard output.
void print_banner();
void print_help();

}  // namespace zelt_cli
