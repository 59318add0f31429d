// The FFTW wisdom file in the user's cache, which anyone may have replaced:
// read under the reader's rules and offered to FFTW, which must refuse what
// is malformed without harm.

#include "fftw_wisdom.h"

#include "fuzz_input.h"

#include <fftw3.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::MemoryFile file(data, size);
    fftwfImportWisdomFile(file.path());
    // Each input starts from an empty planner, so one input's wisdom
    // neither hides another's faults nor accumulates.
    fftwf_forget_wisdom();
    return 0;
}
