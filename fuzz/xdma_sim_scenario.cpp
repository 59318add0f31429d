// The simulator's scenario file (--scenario): targets one a line, read or
// refused naming the line.

#include "options.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<xdmasim::Target> targets;
    std::string error;
    if (xdmasim::parse_scenario(text, targets, error)) {
        for (const xdmasim::Target& t : targets)
            if (!(t.end_s > t.start_s) || !(t.start_s >= 0))
                __builtin_trap();
    } else if (error.rfind("line ", 0) != 0) {
        __builtin_trap();
    }
    return 0;
}
