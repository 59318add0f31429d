#pragma once
// Positional arguments shared by txdemo and rxdemo: device base path, size in
// bytes, card offset.

#include <cstdlib>
#include <string>

namespace demo {

struct Args {
    std::string device = "/dev/xdma0";
    long size = 0;
    long offset = 0;
};

// Decimal number like atol, but defined for every input: text without digits
// is 0 and a value beyond the range of long saturates.
inline long to_long(const char* text)
{
    return std::strtol(text, nullptr, 10);
}

inline Args parse_args(int argc, char** argv, long default_size)
{
    Args a;
    a.size = default_size;
    if (argc > 1)
        a.device = argv[1];
    if (argc > 2)
        a.size = to_long(argv[2]);
    if (argc > 3)
        a.offset = to_long(argv[3]);
    return a;
}

}  // namespace demo
