// SigMF metadata beside a capture file, written by anyone: read, and what was
// read written out and read back the same.

#include "sigmf_meta.h"

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::MemoryFile file(data, size);
    std::string error;
    const std::optional<sigmf::Recording> r = sigmf::readMeta(file.path(), error);
    if (!r) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    const std::string text = sigmf::toJson(*r);
    fuzz::MemoryFile again(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const std::optional<sigmf::Recording> back = sigmf::readMeta(again.path(), error);
    if (!back || back->datatype != r->datatype || back->detections.size() != r->detections.size() ||
        back->rx_channel != r->rx_channel || back->batch_index != r->batch_index)
        __builtin_trap();
    return 0;
}
