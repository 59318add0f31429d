// The board simulator's command line: the input split at NULs into
// arguments, parsed by the simulator's own parser. "--scenario FILE" names a
// file the parser would read, so it is left out here; the scenario text has
// a target of its own.

#include "options.h"

#include "fuzz_input.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CommandLine line("xdma-sim", data, size);
    std::vector<char*> args;
    for (int i = 0; i < line.argc(); ++i) {
        if (std::strcmp(line.argv()[i], "--scenario") == 0) {
            ++i;
            continue;
        }
        args.push_back(line.argv()[i]);
    }
    args.push_back(nullptr);
    xdmasim::Options options;
    std::string error;
    const bool ok = xdmasim::parse_options(static_cast<int>(args.size()) - 1, args.data(), options, error);
    if (!ok && error.empty())
        __builtin_trap();
    if (ok && !options.scenario.empty())
        __builtin_trap();  // nothing here asked for a scenario file
    return 0;
}
