#pragma once
// A batch of capture files from the newest received block: 25 files of
// 8,388,608 bytes in a directory "<data root>/<batch stamp>", each file
// "data_<file stamp>_idx<i>.bin" written from one fresh copy of the block,
// with its SigMF metadata "data_<file stamp>_idx<i>.sigmf-meta" beside it.
//
// Where the caller asks for every receive channel and the source delivers
// them, an index is eight files instead, one per channel of the same block,
// "data_<file stamp>_idx<i>_ch<c>.bin" (c = 0..7, one stamp for the eight),
// each with its metadata (zelt:rx_channel c), and a SigMF collection
// "data_<file stamp>_idx<i>.sigmf-collection" naming the eight in channel
// order.
//
// The recorder knows nothing of widgets or of the runtime: the caller hands
// it the block, shows progress, offers cancelling and pauses between files
// through BatchHooks. Progress and errors go to standard output and standard
// error, one line each, in the words the operator sees in the log view.
//
// Threads: one batch at a time per recorder. record() and every hook but the
// write inside runWrite run on the caller's thread; a record() reached again from inside one of its own hooks (an event
// loop run by `pause` or `yield`) is refused with BatchOutcome::Busy and
// records nothing.

#include "sigmf_meta.h"
#include "zelt_constants.h"

#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct BatchHooks {
    // Replaces `block` with a copy of the newest received block; called once
    // per file with the same vector, so its storage can be reused. Required.
    std::function<void(std::vector<std::complex<float>>& block)> newestBlock;
    // Optional: fills `channels` with copies of every receive channel of the
    // newest block, in channel order, and returns true, where the source
    // delivers them; false records `newestBlock` alone for this index. Set,
    // the batch needs room for eight files per index.
    std::function<bool(std::array<std::vector<std::complex<float>>, NUM_CHANNELS>& channels)> newestChannels;
    // Once the batch directory exists, before the first file.
    std::function<void()> started;
    // Asked before each file; true leaves the batch (the file being written
    // is always finished first).
    std::function<bool()> cancelRequested;
    // After each file written: the share of the batch done, 4, 8, ..., 100.
    std::function<void(int percent)> progress;
    // After each file written, after `progress`: the pause between files.
    std::function<void()> pause;
    // Runs `write`, the writing of one file, and returns once it is done.
    // May run it on another thread and keep the caller's event loop going
    // meanwhile; unset, it runs in place.
    std::function<void(const std::function<void()>& write)> runWrite;
    // Fills in what the recorder cannot know for the metadata of the file
    // about to be written: core:hw, the centre frequency, the receive
    // channel, the calibration, the frame's detections. Called on the
    // caller's thread, after `newestBlock`, with the dataset, time, batch
    // and index already set. Unset, the metadata says only those.
    std::function<void(sigmf::Recording& meta)> describe;
    // While a file is written in place (no runWrite), after each 1 MiB.
    std::function<void()> yield;
    // Free bytes on the file system holding `dir`; empty when unknown. When
    // unset the file system is asked (statvfs).
    std::function<std::optional<std::uint64_t>(const std::string& dir)> freeBytes;
};

enum class BatchOutcome {
    Completed,    // every index attempted
    Cancelled,    // left through cancelRequested
    Busy,         // another batch of this recorder is running
    NoSpace,      // too little free space; nothing recorded
    NoDirectory,  // the data root or the batch directory could not be made
};

struct BatchResult {
    BatchOutcome outcome = BatchOutcome::Completed;
    std::string stamp;                // batch stamp; empty when refused before it was taken
    std::string directory;            // batch directory
    std::vector<std::string> files;   // paths written, in index order (an index's channels in channel order)
    std::vector<std::string> metaFiles;  // their .sigmf-meta files written, in index order
    std::vector<std::string> collections;  // .sigmf-collection files, one per eight-channel index
    int failedFiles = 0;              // files attempted that could not be written
    // For a warning box when NoSpace or NoDirectory, or when files failed.
    std::string operatorMessage;
};

class BatchRecorder {
public:
    static constexpr int kFiles = 25;
    static constexpr std::size_t kFileSamples = RX_BLOCK_SAMPLES;
    static constexpr std::uint64_t kFileBytes = std::uint64_t(kFileSamples) * 8u;
    // Room kept free beyond the batch itself, for the log and whatever else
    // writes to the same disk meanwhile.
    static constexpr std::uint64_t kSpaceMargin = 256ull << 20;
    static constexpr std::uint64_t kBatchBytesNeeded = kFileBytes * kFiles + kSpaceMargin;
    static constexpr std::uint64_t kArrayBatchBytesNeeded = kFileBytes * kFiles * NUM_CHANNELS + kSpaceMargin;

    explicit BatchRecorder(std::string dataRoot = data_path);

    BatchResult record(const BatchHooks& hooks);
    bool isRecording() const { return recording; }
    const std::string& dataRoot() const { return root; }

private:
    std::string root;
    bool recording = false;
};

// Free bytes available to unprivileged users on the file system holding
// `dir`; empty when it cannot be asked.
std::optional<std::uint64_t> fileSystemFreeBytes(const std::string& dir);
