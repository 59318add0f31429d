#pragma once
// Acquisition controller of varnex.
//
// Created on the GUI thread and moved into a thread of its own, the runtime
// thread (an event loop; see worker_lifecycle.h for how it ends). It lists
// the devices, holds one block source per listed device (boards first, then
// the loopback device; each with its worker threads), routes the window's
// start/stop/channel calls to the source of the current device, keeps the
// newest block that source delivered, and every 200 ms runs the radar
// pipeline on it and emits the frame it made.
//
// Threads. Three kinds of callers, each member function says which it is:
// - "GUI thread": the controlling thread (the window's), called directly.
//   These calls are made thread-safe against the runtime thread by `mutex`
//   and never wait for a computation: the runtime thread holds `mutex` only
//   to copy or swap, never across signal processing.
// - "runtime thread": the update cycle and the block intake (queued from the
//   sources' workers, or invoked queued by a caller).
// - "any thread": takes `mutex` for a copy.
// Frames leave as std::shared_ptr<const RadarFrame>: the record is never
// changed once emitted, so any thread may read it. Every member below says
// who may touch it: "GUI thread only", "runtime thread only", "guarded by
// mutex" or atomic. Lock order: `mutex` before a source's or worker's own
// locks (a source's calls are made outside `mutex` except for name() and
// rxChannel(), which take no lock).

#include "board_opener.h"
#include "pipeline.h"
#include "radar_frame.h"
#include "range_doppler.h"
#include "rd_result.h"
#include "rf_config.h"
#include "sample_types.h"
#include "zelt_constants.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <array>
#include <atomic>
#include <chrono>
#include <complex>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class BlockSource;
class QTimer;
class SignalBuffer;
class XDMARxWorker;

class Runtime : public QObject {
    Q_OBJECT
public:
    static constexpr int kBlockLength = RX_BLOCK_SAMPLES;
    static constexpr int kExcerptLength = NUM_DATA_POINTS;
    static constexpr int kUpdatePeriodMs = 200;

    // GUI thread (before the move to the runtime thread).
    explicit Runtime(QObject* parent = nullptr);
    // On the runtime thread as it ends, or on the owner's thread when the
    // runtime never moved; stops every source's workers first.
    ~Runtime() override;

    // Lists the devices and starts the worker threads of every listed
    // device. A board is opened on a thread of its own (ui_deviceOpening);
    // one that cannot be opened is reported through ui_deviceFailed, the
    // loopback device becomes current instead, and the board does nothing.
    // GUI thread, once; the GUI thread's event loop finishes the opening.
    void detectDevices();
    // Opens boards with `opener` instead of the driver's open (tests).
    // GUI thread, before detectDevices.
    void setBoardOpener(BoardOpener opener) { board_opener = std::move(opener); }
    // Makes the device at `index` of the listing current. The old device's
    // directions are stopped first. Returns false for an index outside the
    // listing (nothing changes). GUI thread.
    bool selectDevice(int index);
    // Transmission and reception on the current device. GUI thread.
    void startSend(const std::vector<std::complex<float>>& tx_buff);
    void stopSend();
    void startReceive();
    void stopReceive();
    // The receive channel of the current device, where it has channels.
    // GUI thread.
    void setRxChannel(int ch);
    // Stops every source's worker threads (each joined; none is forced)
    // and then releases the devices. GUI thread, at window close, before
    // the runtime thread is quit.
    void shutdown();

    // Any thread.
    QString currentDevice() const;
    // Index of the current device in the listing; -1 before detectDevices.
    // Any thread.
    int currentDeviceIndex() const;
    // GUI thread.
    int deviceCount() const { return static_cast<int>(sources.size()); }
    // Any thread.
    RangeDopplerReferences currentReferences() const;
    // GUI thread.
    const QVector<RFConfig>& rfConfigs() const { return rf_configs; }
    // The selected receive channel of the current device, -1 where it has
    // none. Any thread.
    int boardRxChannel() const;
    // The first board's receive worker, for its counters and its boardLost
    // signal; null without a board, or until it is open. GUI thread.
    XDMARxWorker* boardReceiver() const;
    // The loopback queue, for tests and diagnostics; null before
    // detectDevices. GUI thread.
    SignalBuffer* loopSignalBuffer() const;

    // Adds a source after the listed devices (a playback of recordings) and
    // returns its index; the runtime owns it. GUI thread.
    int addSource(std::unique_ptr<BlockSource> source);
    // Removes a source added with addSource, stopping it first; the current
    // device falls back to the loopback device if it was the current one.
    void removeSource(int index);
    // Matched-filter references for a source that did not follow a
    // transmission start (a playback of recordings): set from `tx_buff`
    // only while no transmission has set them. GUI thread.
    void useReferencesUntilSent(const std::vector<std::complex<float>>& tx_buff);

    // Playback of recordings (runtime_playback.cpp). startPlayback plays the
    // capture files of `folder` instead of the current device: the old
    // device's directions stop, a playback source is added, made current and
    // started. Lines about files left out go to standard error; false (and
    // nothing changes) when the folder holds no capture file. A playback
    // already running is ended first. The references are those of the last
    // transmission, or of the standard pulse train when nothing was sent.
    bool startPlayback(const QString& folder);
    // Ends the playback and makes device `resumeIndex` of the listing
    // current (directions off). False when no playback runs. GUI thread,
    // like every playback call.
    bool stopPlayback(int resumeIndex);
    bool isPlayingBack() const { return playback_index >= 0; }
    // The running playback source, for tests and diagnostics; null if none.
    BlockSource* playbackSource() const;

    // Detection settings (method, false-alarm probability, windows, the
    // carrier for velocities); the next update uses them. A configuration
    // validateCfarConfig refuses is not taken (false). Any thread.
    bool setDetection(const CfarConfig& config);
    CfarConfig detection() const;
    // The centre frequency the velocities are computed with, in MHz. Any
    // thread.
    void setCarrierMHz(double mhz);
    // How angles are measured where the blocks carry every receive channel
    // (method, element spacing), and the receive calibration applied before
    // it; the next update uses them. What validateAngleConfig or
    // validateCalibration refuses is not taken (false). Any thread.
    bool setAngle(const AngleConfig& config);
    AngleConfig angle() const;
    bool setReceiveCalibration(const ChannelCalibration& calibration);
    void clearReceiveCalibration();
    std::optional<ChannelCalibration> receiveCalibration() const;
    // Per-channel factors of the transmitted train (transmit_steering.h),
    // handed to every source that transmits on an array, now and whenever
    // sources are listed anew. GUI thread.
    void setTransmitFactors(const std::array<std::complex<float>, NUM_CHANNELS>& factors);
    std::array<std::complex<float>, NUM_CHANNELS> transmitFactors() const { return tx_factors; }

    // The window's channel boxes: GUI thread only. The receive channel
    // reaches a source through setRxChannel.
    int tx_channel = 0;
    int rx_channel = 0;

    // True once a block has been taken in since the current source became
    // current: until then the newest block is the silence the runtime
    // started with, or another source's. Any thread.
    bool hasBlockFromCurrentSource() const;
    // Blocks taken in from any source, silence included. Any thread.
    unsigned long long blocksTakenIn() const;
    // A copy of the newest block into `into`, reusing its storage: a caller
    // copying block after block pays no fresh allocation each time. Any
    // thread.
    void copyRxData(std::vector<std::complex<float>>& into) const;
    // The newest block of every receive channel from the current source;
    // null when that source delivers one channel (or nothing yet). Holding
    // it keeps one of the source's pooled blocks from reuse, so hold it
    // briefly. Any thread.
    ArrayBlockPtr newestArrayBlock() const;

signals:
    // Emitted on the GUI thread by detectDevices.
    void ui_deviceDetected(const QString& device_name);
    // The window's lamps: on when the operator starts a direction (GUI
    // thread), then as the current device's workers report whether data
    // moves, and off when a direction stops or fails (runtime thread).
    void ui_setTxLED(bool isOn);
    void ui_setRxLED(bool isOn);
    // One update's frame: the newest block through the pipeline. An update
    // with neither a new block nor new references or settings hands on the
    // same frame again. Runtime thread.
    void frameReady(RadarFramePtr frame);
    // A board is being opened (true) or its open has ended (false), so the
    // window can say so while it waits. GUI thread.
    void ui_deviceOpening(const QString& device_name, bool opening);
    // A device could not be opened (GUI thread), or stopped delivering
    // (runtime thread); the text is for the operator.
    void ui_deviceFailed(const QString& device_name, const QString& message);
    // The pipeline is planned; frames follow from the next update on.
    // Runtime thread.
    void pipelineReady();

public slots:
    // Block intake, runtime thread: queued from the current source's
    // workers (attach), or invoked queued by a caller that stands in for
    // one. A block of every receive channel: rx_block becomes its selected
    // channel at once; the eight are converted only by the next update.
    void getArrayRxData(ArrayBlockPtr block);
    void getLoopRxData(const std::vector<std::complex<float>>& buffer);
    // The update cycle, runtime thread: the timer's, every 200 ms.
    void updateRxdata();
    // Plans the pipeline's transforms (up to seconds without saved FFTW
    // wisdom) where it is called: the runtime thread calls it as it starts,
    // so the window never waits for it; the first update calls it for an
    // owner that did not. Emits pipelineReady once.
    void preparePipeline();
    // The update timer runs from construction, for a runtime that stays on
    // the thread that made it. An owner that moves the runtime stops it
    // first (stopUpdates, on the making thread) and starts it again on the
    // new thread (startUpdates): a timer moved while it runs is re-registered
    // by a queued call, which a thread quit before its event loop ran never
    // delivers, and the timer list Qt made for it is lost.
    void stopUpdates();
    void startUpdates();

private:
    // What the update cycle needs of the current source, copied under
    // `mutex`: the source may be removed by the GUI thread right after.
    struct CurrentFacts {
        std::string name;
        int rxChannel = -1;
        bool board = false;
        bool recorded = false;  // neither a board nor the loopback device
    };

    // The current source; GUI thread (which alone removes sources).
    BlockSource* current() const;
    // Whether the source `id` names is current; any thread.
    bool isCurrent(std::uint64_t id) const;
    // Counts the block just put in rx_block; under `mutex`.
    void takeInLocked();
    CurrentFacts currentFacts() const;
    // Starts the worker threads of every listed device. GUI thread.
    void launchThread();
    void attach(BlockSource* source);
    void launch(BlockSource* source);
    // A source that could not be launched: the current device becomes the
    // loopback device if it was that source, and the operator is told.
    void fallBack(BlockSource* source, const QString& error);
    int loopbackIndex() const;
    // Makes `index` current; under `mutex`.
    void becomeCurrent(int index);

    QVector<RFConfig> rf_configs;  // GUI thread only
    BoardOpener board_opener;      // GUI thread only; empty: the driver's
    // The listing and, index for index, the identities the intake
    // connections carry (a pointer could name a newer source at the same
    // address). Changed by the GUI thread alone, under `mutex`; the GUI
    // thread reads them without it, any other thread under it.
    std::vector<std::unique_ptr<BlockSource>> sources;
    std::vector<std::uint64_t> source_ids;
    std::uint64_t next_source_id = 0;  // GUI thread only
    int listed_devices = 0;            // GUI thread only
    int current_index = -1;            // guarded by mutex
    std::uint64_t current_id = 0;      // guarded by mutex; 0: none
    // Written by the GUI thread's calls and by a failure the runtime thread
    // takes in: atomic.
    std::atomic<bool> sending{false};
    std::atomic<bool> receiving{false};
    mutable std::mutex mutex;

    // The newest block: replaced by the intake (runtime thread) under
    // `mutex`; the runtime thread reads it without the lock, others copy
    // it under the lock.
    std::vector<std::complex<float>> rx_block;
    // Every receive channel of the newest block, where the current source
    // delivers them (rx_array); rx_block is then the selected one. Runtime
    // thread only. A board's channels are converted here by the update
    // that first uses its block; a recording's are used where they lie.
    std::array<std::vector<std::complex<float>>, NUM_CHANNELS> rx_channels;
    bool rx_array = false;
    // The newest block of every channel from the current source, as taken
    // in, and block_serial when it was; null once the source changes or
    // delivers a single channel. Under `mutex`.
    ArrayBlockPtr rx_array_block;
    unsigned long long rx_array_serial = 0;
    // The rx_array_serial rx_channels were converted from; runtime thread only.
    unsigned long long converted_array_serial = 0;
    // The board worker's serial of the last block taken, for its sample
    // clock across blocks it dropped; runtime thread only.
    unsigned long long last_board_serial = 0;
    // firstPulse, refSpectrum4096 and refSpectrum128 of the last transmission start.
    // Replaced whole on each transmission start, so a reader copies a pointer
    // under the lock and uses the references outside it. Guarded by mutex.
    std::shared_ptr<const RangeDopplerReferences> references = std::make_shared<const RangeDopplerReferences>();
    bool references_sent = false;  // guarded by mutex; set by the first startSend
    int playback_index = -1;       // GUI thread only
    // All ones until the beam is steered. GUI thread only.
    std::array<std::complex<float>, NUM_CHANNELS> tx_factors = {
        std::complex<float>(1.0f, 0.0f), std::complex<float>(1.0f, 0.0f), std::complex<float>(1.0f, 0.0f),
        std::complex<float>(1.0f, 0.0f), std::complex<float>(1.0f, 0.0f), std::complex<float>(1.0f, 0.0f),
        std::complex<float>(1.0f, 0.0f), std::complex<float>(1.0f, 0.0f)};

    // Made and started by the constructor, then moved with the runtime;
    // runtime thread only from then on.
    QTimer* timer = nullptr;
    std::unique_ptr<Pipeline> pipeline;  // runtime thread only; made by preparePipeline
    CfarConfig detection_config;         // guarded by mutex
    AngleConfig angle_config;            // guarded by mutex
    std::optional<ChannelCalibration> receive_calibration;  // guarded by mutex
    unsigned long long array_settings_serial = 0;           // guarded by mutex: counts their changes
    unsigned long long computed_array_settings = ~0ull;     // runtime thread only
    std::string tracked_source;          // runtime thread only: the source the tracks follow
    // Samples received from boards, and when counting began: the board's
    // sample clock. Runtime thread only.
    unsigned long long board_samples = 0;
    std::chrono::system_clock::time_point board_clock_start = std::chrono::system_clock::now();
    // An update with neither a new block nor new references since the last
    // one hands over the same result again instead of computing it anew:
    // idle, the window then has nothing to redraw either. block_serial:
    // written by the intake under `mutex`, read by the update without it
    // (both on the runtime thread); the rest runtime thread only.
    unsigned long long block_serial = 0;
    unsigned long long computed_serial = ~0ull;
    std::shared_ptr<const RangeDopplerReferences> computed_references;
    CfarConfig computed_config;
    RadarFramePtr last_frame;

    // Blocks taken in from the current source; reset wherever current_index
    // changes. Guarded by mutex.
    unsigned long long blocks_from_current = 0;
};
