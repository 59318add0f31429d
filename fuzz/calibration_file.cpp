// Channel calibration files, as varnex loads them at start-up and zelt-rd
// reads them: refused in one line or taken whole; what is taken is saved as
// text that loads again to the same calibration.

#include "calibration_file.h"

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Bytes in(data, size);
    const double expected = (in.byte() & 1) ? 2.6e9 : 0.0;
    fuzz::MemoryFile file(in.rest(), in.restSize());
    const calibration_file::Loaded l = calibration_file::load(file.path(), expected);
    if (!l.ok) {
        if (l.error.empty())
            __builtin_trap();
        return 0;
    }
    const calibration_file::Loaded back =
        calibration_file::parse(calibration_file::toJson(l.calibration), "again", expected);
    if (!back.ok || back.calibration.gainDb != l.calibration.gainDb ||
        back.calibration.phaseDeg != l.calibration.phaseDeg ||
        back.calibration.centreFrequencyHz != l.calibration.centreFrequencyHz)
        __builtin_trap();
    return 0;
}
