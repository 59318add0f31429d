// Transmit packages from a "tx_buff.dat" given on zelt-file's command line:
// the sample file read, then packed for the channel and frame counts asked
// for. Counts beyond the builder's bounds are refused with an exception, as
// the tool expects.

#include "sample_file.h"
#include "tx_package.h"

#include "fuzz_input.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Bytes in(data, size);
    const std::size_t nSamples = in.u16() % 4200;
    // Mostly small channel counts (the work grows with their square), now
    // and then the few around the builder's limit of 128.
    const std::uint8_t c = in.byte();
    const std::size_t nChannels = c >= 0xF8 ? 125 + (c & 7) : c % 20;
    const std::size_t nFrames = in.byte() % 4;
    fuzz::MemoryFile file(in.rest(), in.restSize());
    std::vector<std::complex<float>> samples;
    std::string error;
    if (!readSampleFile(file.path(), 4096, samples, error))
        return 0;
    std::vector<std::uint32_t> package;
    try {
        package = generate_tx_package(samples, nSamples, nChannels, nFrames);
    } catch (const std::invalid_argument&) {
        if (nSamples <= std::min<std::size_t>(4096, samples.size()) && nChannels >= 1 && nChannels <= 128 &&
            nFrames >= 1)
            __builtin_trap();  // refused counts that are within bounds
        return 0;
    }
    if (package.empty() || package.size() % nFrames != 0)
        __builtin_trap();
    return 0;
}
