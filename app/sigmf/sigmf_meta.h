#pragma once
// SigMF metadata of capture files (SigMF 1.2.5): the ".sigmf-meta" file
// beside a capture file, naming it through core:dataset (a non-conforming
// dataset in SigMF's words: the capture file keeps its name and layout).
//
// What a file holds:
//   global      core:datatype "cf32_le", core:version, core:sample_rate,
//               core:recorder, core:hw, core:description, core:dataset,
//               core:num_channels, core:extensions declaring "zelt", and
//               zelt:waveform, zelt:rx_channel, zelt:batch,
//               zelt:batch_index, zelt:calibration (null until there is one)
//   captures    one: core:sample_start 0, core:frequency (Hz),
//               core:datetime (ISO 8601 UTC)
//   annotations one per detection: the samples of the block it was found
//               in, and zelt:range_m, zelt:velocity_mps, zelt:azimuth_deg
//               (when known), zelt:snr_db
//
// The header is plain C++; the JSON is Qt Core's. Pure functions and value
// types: any thread.

#include "zelt_constants.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sigmf {

inline constexpr const char* kSigmfVersion = "1.2.5";
inline constexpr const char* kNamespace = "zelt";
inline constexpr const char* kNamespaceVersion = "1.0.0";
inline constexpr const char* kMetaExtension = ".sigmf-meta";

// One detection of the frame a capture file holds, in physical units.
struct Detection {
    double range_m = 0;
    double velocity_mps = 0;
    std::optional<double> azimuth_deg;
    double snr_db = 0;
    // The samples it was found in; a count of 0 means the whole file.
    std::uint64_t sample_start = 0;
    std::uint64_t sample_count = 0;
};

// The transmitted pulse train the recording was received with; by default
// the one varnex sends (dsp/waveform.h).
struct Waveform {
    std::string type = tx_signal_type;
    std::uint32_t pri_samples = NUM_DATA_POINTS;  // pulse repetition interval
    std::uint32_t pulse_samples = 256;            // pulse length
    double chirp_start_hz = f0;
    double chirp_end_hz = f1;
    std::uint32_t pulses = 256;
};

struct Recording {
    // global
    std::string datatype = "cf32_le";
    std::optional<double> sample_rate = SAMPLE_RATE_HZ;
    std::string recorder;  // "varnex 1.0.0"
    std::string hw;        // device name and board label
    std::string description;
    std::string dataset;   // the capture file's name, without folder
    std::uint32_t num_channels = 1;
    std::optional<Waveform> waveform = Waveform{};
    std::optional<int> rx_channel;       // hardware receive channel, 0-7
    std::optional<std::string> batch;    // the batch folder's stamp
    std::optional<int> batch_index;      // N of data_<stamp>_idxN.bin
    std::optional<std::string> calibration;  // written as null when empty
    // the capture
    std::optional<double> frequency_hz;
    std::string datetime;  // ISO 8601 UTC; left out when empty
    // Samples in the dataset: the range of a detection that names none.
    std::uint64_t sample_count = RX_BLOCK_SAMPLES;
    std::vector<Detection> detections;
};

// "varnex <version>".
std::string varnexRecorder();

// The metadata path of a capture file: its extension replaced by
// ".sigmf-meta" (data_<stamp>_idx0.bin -> data_<stamp>_idx0.sigmf-meta).
std::string metaPathFor(const std::string& capturePath);

// The stamp "<date>_<time>_<ms>" and index of "data_<stamp>_idx<N>.bin"
// (folder allowed); false for any other name.
bool parseCaptureName(const std::string& path, std::string& stamp, int& index);

// A stamp of local time "%Y%m%d_%H%M%S_mmm" (or without "_mmm") as ISO 8601
// UTC with milliseconds, "2025-02-20T08:43:45.007Z" for 20250220_164345_007
// in UTC+8; empty when `stamp` is not one.
std::string isoUtcFromStamp(const std::string& stamp);

// The metadata as JSON text (indented, UTF-8).
std::string toJson(const Recording& recording);

// Writes the metadata to `metaPath` whole (a temporary file renamed into
// place, so a reader never sees half of it). False with `reason` on failure.
bool writeMeta(const std::string& metaPath, const Recording& recording, std::string& reason);

// Reads a metadata file written by this unit or by anyone else: the fields
// above that are there (unknown ones are ignored). Empty with `error` when
// the file is missing, not JSON, or lacks global / captures or
// core:datatype / core:version.
std::optional<Recording> readMeta(const std::string& metaPath, std::string& error);

// A SigMF collection (NAME.sigmf-collection) naming recordings that belong
// together, such as the receive channels of one block, in the order given:
// "collection" holds core:version, core:description and core:streams, one
// {name, hash} per recording (its metadata file's name without the
// extension, relative to the collection's folder, and the SHA-512 of that
// metadata file). Written whole; false with `reason` when a metadata file
// cannot be read or the collection cannot be written.
bool writeCollection(const std::string& collectionPath, const std::vector<std::string>& metaPaths,
                     const std::string& description, std::string& reason);

}  // namespace sigmf
