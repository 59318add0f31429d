// zelt-rd's command line: the input split at NULs into arguments, parsed by
// the program's own parser. Parsing reads and writes nothing.

#include "options.h"

#include "fuzz_input.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CommandLine line("zelt-rd", data, size);
    RdOptions options;
    std::string error;
    const bool ok = parseRdOptions(line.argc(), line.argv(), options, error);
    // A refusal always says why, on one line (an argument it quotes may
    // bring line breaks of its own).
    const bool breaks = std::memchr(data, '\n', size) != nullptr;
    if (!ok && (error.empty() || (!breaks && error.find('\n') != std::string::npos)))
        __builtin_trap();
    return 0;
}
