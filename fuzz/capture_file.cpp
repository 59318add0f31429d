// Capture files and "tx_buff.dat": headerless little-endian float pairs read
// through the one reader every tool uses, at most the sample count asked for.

#include "sample_file.h"

#include "fuzz_input.h"

#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Bytes in(data, size);
    const std::size_t maxSamples = in.u16() % 8193;
    fuzz::MemoryFile file(in.rest(), in.restSize());
    std::vector<std::complex<float>> samples;
    std::string error;
    const bool ok = readSampleFile(file.path(), maxSamples, samples, error);
    const std::size_t whole = std::min(maxSamples, in.restSize() / 8);
    // A file is read whole samples at a time, bit for bit, or refused with
    // a reason when it holds none.
    if (ok != (whole > 0) || (ok && samples.size() != whole) || (!ok && error.empty()))
        __builtin_trap();
    if (ok && std::memcmp(samples.data(), in.rest(), whole * 8) != 0)
        __builtin_trap();
    return 0;
}
