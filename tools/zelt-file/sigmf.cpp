// zelt-file sigmf: metadata for recordings made before varnex wrote it, and
// the metadata part of describe.
#include "commands.h"
#include "sigmf_meta.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The modification time has whole seconds, so the fraction is written as a fixed .000; gmtime_r
// fills the caller's tm rather than a shared one.
std::string isoUtcOf(std::time_t t)
{
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
    return text;
}

// 0 written or kept, 2 not a capture file, 1 the metadata could not be written.
int describeOne(const FileOptions& o, const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        std::cerr << "zelt-file: " << path << ": " << std::strerror(errno) << std::endl;
        return 2;
    }
    // A capture is a non-empty regular file of whole complex samples, each two float32 or 8 bytes;
    // for example 32768 bytes pass and give 4096 samples, while 32770 bytes are refused.
    if (!S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size % 8 != 0) {
        std::cerr << "zelt-file: " << path << ": not a capture file (whole samples of two float32)" << std::endl;
        return 2;
    }
    const std::string metaPath = sigmf::metaPathFor(path);
    // Without --force an existing metadata file counts as success, so running again over a folder
    // leaves what is there untouched.
    if (!o.force && fs::exists(metaPath)) {
        std::cout << "kept " << metaPath << " (already there; --force replaces it)" << std::endl;
        return 0;
    }

    const fs::path file(path);
    sigmf::Recording meta;
    meta.recorder = "varnex";
    meta.dataset = file.filename().string();
    meta.sample_count = static_cast<std::uint64_t>(st.st_size) / 8;
    meta.frequency_hz = o.frequencyMHz * 1e6;
    if (o.rxChannel >= 0)
        meta.rx_channel = o.rxChannel;
    meta.hw = o.hw.empty() ? "unknown (recorded before varnex wrote metadata)" : o.hw;
    std::string stamp;
    int index = 0;
    std::string when;
    // The name can give the batch index and a stamp; if the name does not parse, or its stamp does
    // not convert to a time, datetime stays empty and the next step falls back to the file's
    // modification time.
    if (sigmf::parseCaptureName(path, stamp, index)) {
        meta.batch_index = index;
        meta.datetime = sigmf::isoUtcFromStamp(stamp);
        when = "the time in its name";
    }
    if (meta.datetime.empty()) {
        meta.datetime = isoUtcOf(st.st_mtime);
        when = "the file's modification time";
    }
    // The enclosing folder becomes the batch only when its name itself converts as a stamp;
    // fs::absolute gives a bare file name in the working directory a real parent folder.
    const std::string folder = fs::absolute(file).parent_path().filename().string();
    if (!sigmf::isoUtcFromStamp(folder).empty())
        meta.batch = folder;
    meta.description = "varnex capture " + meta.dataset + ", " + std::to_string(meta.sample_count) +
                       " samples; metadata written afterwards by zelt-file " + ZELT_VERSION + ", time from " +
                       when;

    std::string reason;
    if (!sigmf::writeMeta(metaPath, meta, reason)) {
        std::cerr << "zelt-file: " << metaPath << ": " << reason << std::endl;
        return 1;
    }
    std::cout << "wrote " << metaPath << std::endl;
    return 0;
}

}  // namespace

int runSigmf(const FileOptions& o)
{
    int status = 0;
    for (const std::string& path : o.inputs) {
        // Status keeps the worst outcome: 1 replaces anything, while 2 is taken only over 0; for
        // example results 2, 0, 1 end as 1, and 1 then 2 stays 1.
        const int r = describeOne(o, path);
        // An input/output failure outranks a bad input.
        if (r == 1 || (r == 2 && status == 0))
            status = r;
    }
    // The collection is skipped when any input was not a capture file; it lists the metadata paths
    // in input order, which its description takes as channel order.
    if (!o.collection.empty() && status != 2) {
        std::vector<std::string> metaPaths;
        for (const std::string& path : o.inputs)
            metaPaths.push_back(sigmf::metaPathFor(path));
        std::string reason;
        if (!sigmf::writeCollection(o.collection, metaPaths, "receive channels of one block, in channel order",
                                    reason)) {
            std::cerr << "zelt-file: " << reason << std::endl;
            return 1;
        }
        std::cout << "wrote " << o.collection << std::endl;
    }
    return status;
}

// Prints nothing when there is no metadata file; unreadable metadata is reported on standard
// output instead of failing. Optional fields appear only when present, and frequencies are cut to
// whole hertz by the cast.
void printMetadata(const std::string& dataPath)
{
    const std::string metaPath = sigmf::metaPathFor(dataPath);
    if (!fs::exists(metaPath))
        return;
    std::string error;
    const std::optional<sigmf::Recording> meta = sigmf::readMeta(metaPath, error);
    if (!meta) {
        std::cout << "sigmf: " << metaPath << ": unreadable (" << error << ")\n";
        return;
    }
    std::cout << "sigmf: " << metaPath << "\n"
              << "  datatype: " << meta->datatype << "\n";
    if (meta->sample_rate)
        std::cout << "  sample rate: " << static_cast<long long>(*meta->sample_rate) << " Hz\n";
    if (meta->frequency_hz)
        std::cout << "  centre frequency: " << static_cast<long long>(*meta->frequency_hz) << " Hz\n";
    if (meta->rx_channel)
        std::cout << "  receive channel: " << *meta->rx_channel << "\n";
    if (!meta->datetime.empty())
        std::cout << "  recorded: " << meta->datetime << "\n";
    if (!meta->hw.empty())
        std::cout << "  hardware: " << meta->hw << "\n";
    if (!meta->recorder.empty())
        std::cout << "  recorder: " << meta->recorder << "\n";
    // The dataset is shown only when it names a different file from the one described.
    if (!meta->dataset.empty() && meta->dataset != fs::path(dataPath).filename().string())
        std::cout << "  dataset: " << meta->dataset << " (not this file's name)\n";
    std::cout << "  detections: " << meta->detections.size() << "\n";
}
