#pragma once
// Playback of a recorded batch as a device: the capture files of one folder,
// in index order, one per period (200 ms, the runtime's update period),
// starting again after the last, so the views show a recording exactly as
// they show live data.
//
// Life cycle (worker_lifecycle.h): launch starts the reader thread, IDLE at
// once; startReceive makes it RUNNING, playing from the first file,
// stopReceive makes it IDLE again; stopThreads stops and joins it (a file
// being read when stopReceive comes is still handed on; the runtime keeps
// only its current source's blocks). Between files it waits on its
// lifecycle, so a stop is seen at once; reading one file is the longest
// step. Start, stop and the thread's exit are said on standard output, and
// so is each file handed on.
//
// A capture file's SigMF metadata (data_<stamp>_idxN.sigmf-meta), when it
// is there, is read as the source is made: the first time a file is shown
// its sample rate, centre frequency and receive channel are said on
// standard output. Files without metadata play as before; so do files whose
// metadata names another sample rate (said once: the chain assumes
// 30.72 MHz).
//
// A recording of every receive channel (an index recorded as eight files
// "data_<stamp>_idx<i>_ch<c>.bin", c = 0..7) plays as such: each period the
// eight files of one index are handed on together as one ArrayBlock, in
// channel order, with the channel setRxChannel chose as its selected one.
// Such an index is listed by its channel-0 file; one whose channels are not
// all there, at the right size, is left out with a line. A folder may mix
// both kinds; single-channel files play exactly as before.
//
// Threads: the public calls come from the controlling (GUI) thread; files
// are read and handed on (offerBlock, or arrayBlock queued) on the reader
// thread. Members: `life` has its own lock; `position` is guarded by
// `position_mutex` (no file is read under it); `selected`, `shown`,
// `stepMicros` and `parked` are atomic; what the constructor sets is only
// read afterwards; the rest belongs to the reader thread.

#include "array_block.h"
#include "block_source.h"
#include "sigmf_meta.h"
#include "worker_lifecycle.h"
#include "zelt_constants.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class PlaybackSource : public BlockSource {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 200;
    static constexpr std::size_t kFileSamples = RX_BLOCK_SAMPLES;
    static constexpr qint64 kFileBytes = qint64(kFileSamples) * 8;

    static constexpr std::size_t kPoolBlocks = 2;  // 64 MiB each: one shown, one being read

    struct FolderScan {
        // Capture files of the right size, in index order; an eight-channel
        // index by its channel-0 file.
        QStringList files;
        QStringList problems;  // one line per file left out, or for a folder without any
    };

    // Finds the capture files ("data_<stamp>_idx<i>.bin", or the eight
    // "..._idx<i>_ch<c>.bin" of one index) directly inside `folder`. Files
    // of the wrong size are left out with a line each, and so are the
    // channels of an index that lacks some.
    static FolderScan scanFolder(const QString& folder);
    // The eight channel files of the index `channel0File` names, in channel
    // order; empty when it names a single-channel file.
    static QStringList channelFiles(const QString& channel0File);

    // `files` as scanFolder found them; the source plays nothing if empty.
    PlaybackSource(const QString& name, const QString& folder, const QStringList& files,
                   int periodMs = kPeriodMs, QObject* parent = nullptr);
    ~PlaybackSource() override;

    bool launch(QString& error) override;
    // A recording transmits nothing.
    void startSend(const std::vector<std::complex<float>>&) override {}
    void stopSend() override {}
    void startReceive() override;
    void stopReceive() override;
    void stopThreads() override;
    // Which channel of an eight-channel recording the views show, from the
    // next file on; ignored outside 0..7. rxChannel() says -1 when the
    // folder holds no eight-channel index.
    void setRxChannel(int ch) override;
    int rxChannel() const override;
    std::vector<std::pair<const char*, WorkerLifecycle*>> workers() const override;

    QString folder() const { return folder_; }
    int fileCount() const { return files_.size(); }
    // Files handed on so far, and the time the last one took to read and
    // hand on (microseconds); for tests and benchmarks.
    long long filesShown() const { return shown.load(); }
    long long lastStepMicros() const { return stepMicros.load(); }
    // The worker is parked until reception starts (before startReceive,
    // after stopReceive once a file being read is handed on): nothing more
    // comes until it is started. Any thread.
    bool waitingToPlay() const { return parked.load(); }
    // The metadata read for file `index`; empty when it has none (or none
    // that could be read). Fixed once constructed: any thread.
    const std::optional<sigmf::Recording>& metadata(int index) const { return metadata_[std::size_t(index)]; }

private:
    void run();
    // Reads and hands on the file at `index`; false (said once per file) when
    // it cannot be read whole.
    bool showFile(int index, std::vector<std::complex<float>>& block);
    // The same for an eight-channel index; false too when stopped while
    // waiting for the reader to let go of a block.
    bool showChannels(int index);
    // Says what file `index`'s metadata holds (reader thread, once per file).
    void sayMetadata(int index);

    QString folder_;
    QStringList files_;
    int periodMs;

    mutable WorkerLifecycle life;
    std::mutex position_mutex;
    int position = 0;  // guarded by position_mutex
    std::thread reader;

    std::vector<std::optional<sigmf::Recording>> metadata_;  // set by the constructor
    std::vector<std::string> metadataErrors;                 // set by the constructor
    std::set<int> reportedBad;  // reader thread only
    std::set<int> described;    // reader thread only
    std::vector<QStringList> channelFiles_;  // per entry, set by the constructor
    bool hasArray_ = false;                   // set by the constructor
    std::atomic<int> selected{0};
    ArrayBlockPool pool{kPoolBlocks};  // reader thread only
    std::uint64_t arraySerial = 0;     // reader thread only
    std::atomic<long long> shown{0};
    std::atomic<long long> stepMicros{0};
    std::atomic<bool> parked{false};
};
