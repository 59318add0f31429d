#include "runtime.h"

#include "block_source.h"
#include "board_enumeration.h"
#include "board_source.h"
#include "loopback_source.h"
#include "stream_cursor.h"

#include <QDebug>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <iostream>

namespace {
constexpr std::size_t kEnumerationCapacity = 4;
}  // namespace

Runtime::Runtime(QObject* parent)
    : QObject(parent),
      rx_block(kBlockLength)
{
    registerSampleTypes();
    qDebug() << "[Runtime] Constructor running in thread:" << QThread::currentThread();
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &Runtime::updateRxdata);
    timer->start(kUpdatePeriodMs);
}

Runtime::~Runtime()
{
    // Worker threads must be stopped before their objects go; the window
    // calls shutdown at close, this covers owners that did not.
    for (auto it = sources.rbegin(); it != sources.rend(); ++it)
        (*it)->stopThreads();
    sources.clear();
}

BlockSource* Runtime::current() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return current_index >= 0 ? sources[static_cast<std::size_t>(current_index)].get() : nullptr;
}

bool Runtime::isCurrent(std::uint64_t id) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return id != 0 && id == current_id;
}

Runtime::CurrentFacts Runtime::currentFacts() const
{
    CurrentFacts facts;
    std::lock_guard<std::mutex> lock(mutex);
    if (current_index < 0)
        return facts;
    const BlockSource* source = sources[static_cast<std::size_t>(current_index)].get();
    facts.name = source->name().toStdString();
    facts.rxChannel = source->rxChannel();
    facts.board = qobject_cast<const BoardSource*>(source) != nullptr;
    facts.recorded = !facts.board && !qobject_cast<const LoopbackSource*>(source);
    return facts;
}

QString Runtime::currentDevice() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return current_index >= 0 ? sources[static_cast<std::size_t>(current_index)]->name() : QString();
}

int Runtime::currentDeviceIndex() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return current_index;
}

void Runtime::detectDevices()
{
    const std::vector<BoardInfo> infos = enumerateBoards(kEnumerationCapacity);
    const int boards = static_cast<int>(infos.size());
    if (boards == 0)
        std::cerr << "未检测到 XDMA 设备" << std::endl;
    for (int k = 0; k < boards; ++k) {
        const QString name = QString::number(k) + QStringLiteral("_Device");
        std::cout << "检测到 PCIe 设备: " << name.toStdString() << std::endl;
        const BoardInfo& info = infos[static_cast<std::size_t>(k)];
        std::cout << "  Label : " << info.label << std::endl;
        std::cout << "  Serial: " << info.serial << std::endl;
        std::cout << "  Aurora: " << (info.auroraOk ? "OK" : "FAIL") << std::endl;
        emit ui_deviceDetected(name);
        rf_configs.append(RFConfig(name, 0, 0, 30, QStringLiteral("RX1")));
        attach(new BoardSource(name, k, board_opener));
    }

    const QString loopback = QString::number(boards) + QStringLiteral("_自回环模式");
    emit ui_deviceDetected(loopback);
    rf_configs.append(RFConfig(loopback, 0, 0, 30, QStringLiteral("RX1")));
    std::cout << "添加自回环模式设备: " << loopback.toStdString() << std::endl;
    attach(new LoopbackSource(loopback));
    listed_devices = boards + 1;

    {
        std::lock_guard<std::mutex> lock(mutex);
        becomeCurrent(0);
    }
    launchThread();
}

void Runtime::attach(BlockSource* source)
{
    // Blocks cross to this thread by queued connection; only the current
    // source's blocks are kept. The connections carry the source's identity
    // and name, never its pointer: a block or failure queued just before the
    // GUI thread removed its source arrives after the source is gone.
    const std::uint64_t id = ++next_source_id;
    const QString name = source->name();
    connect(
        source, &BlockSource::blockWaiting, this,
        [this, id] {
            // Looked at and taken under the lock that changes the current
            // source: a source removed meanwhile is not current, and is not
            // touched. One that is not current is told again once it is
            // (becomeCurrent).
            std::lock_guard<std::mutex> lock(mutex);
            if (id != current_id || current_index < 0)
                return;
            if (!sources[static_cast<std::size_t>(current_index)]->takeNewestBlock(rx_block))
                return;
            takeInLocked();
        },
        Qt::QueuedConnection);
    connect(source, &BlockSource::arrayBlock, this,
            [this, id](ArrayBlockPtr block) {
                if (block && isCurrent(id))
                    getArrayRxData(std::move(block));
            },
            Qt::QueuedConnection);
    // An open that ends later (a board) reports to the controlling thread,
    // where launch was called: the source is the context, so the call runs
    // there.
    connect(source, &BlockSource::launchFinished, source, [this, source](bool ok, const QString& error) {
        emit ui_deviceOpening(source->name(), false);
        if (!ok)
            fallBack(source, error);
    });
    connect(source, &BlockSource::receiveFailed, this,
            [this, id, name](const QString& message) {
                if (!isCurrent(id))
                    return;
                receiving = false;
                emit ui_setRxLED(false);
                emit ui_deviceFailed(name, message);
            },
            Qt::QueuedConnection);
    // The lamps show whether the board takes and delivers data, not only
    // whether the operator pressed "发送" and "接收".
    connect(source, &BlockSource::transmitMoving, this,
            [this, id](bool moving) {
                if (isCurrent(id))
                    emit ui_setTxLED(moving);
            },
            Qt::QueuedConnection);
    connect(source, &BlockSource::receiveMoving, this,
            [this, id](bool moving) {
                if (isCurrent(id))
                    emit ui_setRxLED(moving);
            },
            Qt::QueuedConnection);
    std::lock_guard<std::mutex> lock(mutex);
    sources.emplace_back(source);
    source_ids.push_back(id);
}

void Runtime::launch(BlockSource* source)
{
    source->setTxFactors(tx_factors);
    QString error;
    if (!source->launch(error))
        fallBack(source, error);
    else if (source->isOpening())
        emit ui_deviceOpening(source->name(), true);
}

void Runtime::fallBack(BlockSource* source, const QString& error)
{
    // The loopback device needs no hardware, so the operator is never left
    // with a current device that does nothing.
    const int fallback = loopbackIndex();
    if (current() == source && fallback >= 0) {
        std::lock_guard<std::mutex> lock(mutex);
        becomeCurrent(fallback);
    }
    emit ui_deviceFailed(source->name(), error);
}

void Runtime::launchThread()
{
    // Only the first board gets workers, as board 0; the loopback device
    // always does.
    bool boardDone = false;
    for (const auto& source : sources) {
        if (qobject_cast<BoardSource*>(source.get())) {
            if (!boardDone)
                launch(source.get());
            boardDone = true;
        } else {
            launch(source.get());
        }
    }
}

void Runtime::becomeCurrent(int index)
{
    current_index = index;
    current_id = index >= 0 ? source_ids[static_cast<std::size_t>(index)] : 0;
    blocks_from_current = 0;
    // Whatever waited in its mailbox is stale; the next block is announced.
    if (index >= 0)
        sources[static_cast<std::size_t>(index)]->dropNewestBlock();
    // Another source's channels must not be taken for this one's; the next
    // update sees none and leaves array mode until this source sends some.
    rx_array_block.reset();
}

int Runtime::loopbackIndex() const
{
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (qobject_cast<LoopbackSource*>(sources[i].get()))
            return static_cast<int>(i);
    return -1;
}

bool Runtime::selectDevice(int index)
{
    if (index < 0 || index >= static_cast<int>(sources.size()))
        return false;
    BlockSource* old = current();
    BlockSource* next = sources[static_cast<std::size_t>(index)].get();
    if (old == next)
        return true;
    if (old && sending)
        stopSend();
    if (old && receiving)
        stopReceive();
    {
        std::lock_guard<std::mutex> lock(mutex);
        becomeCurrent(index);
    }
    if (!next->isLaunched())
        launch(next);
    std::cout << "[Runtime] 当前设备: " << next->name().toStdString() << std::endl;
    return true;
}

int Runtime::addSource(std::unique_ptr<BlockSource> source)
{
    BlockSource* raw = source.release();
    attach(raw);
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(sources.size()) - 1;
}

void Runtime::removeSource(int index)
{
    if (index < listed_devices || index >= static_cast<int>(sources.size()))
        return;
    if (currentDeviceIndex() == index)
        selectDevice(loopbackIndex());
    sources[static_cast<std::size_t>(index)]->stopThreads();
    sources[static_cast<std::size_t>(index)]->release();
    std::unique_ptr<BlockSource> removed;
    {
        // The listing and the index into it change together, so the runtime
        // thread never sees an index past the end or naming another source.
        std::lock_guard<std::mutex> lock(mutex);
        removed = std::move(sources[static_cast<std::size_t>(index)]);
        sources.erase(sources.begin() + index);
        source_ids.erase(source_ids.begin() + index);
        if (current_index > index)
            --current_index;
    }
}

void Runtime::useReferencesUntilSent(const std::vector<std::complex<float>>& tx_buff)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (references_sent)
            return;
    }
    auto fresh = std::make_shared<const RangeDopplerReferences>(prepareRangeDopplerReferences(tx_buff));
    std::lock_guard<std::mutex> lock(mutex);
    if (!references_sent)
        references = std::move(fresh);
}

void Runtime::startSend(const std::vector<std::complex<float>>& tx_buff)
{
    if (BlockSource* source = current())
        source->startSend(tx_buff);
    sending = true;
    emit ui_setTxLED(true);
    // Built outside the lock so the update cycle is not held up by the transforms.
    auto fresh = std::make_shared<const RangeDopplerReferences>(prepareRangeDopplerReferences(tx_buff));
    {
        std::lock_guard<std::mutex> lock(mutex);
        references = std::move(fresh);
        references_sent = true;
    }
    std::cout << "开始数据发送..." << std::endl;
}

void Runtime::setTransmitFactors(const std::array<std::complex<float>, NUM_CHANNELS>& factors)
{
    tx_factors = factors;
    for (const auto& source : sources)
        source->setTxFactors(factors);
}

void Runtime::stopSend()
{
    if (BlockSource* source = current())
        source->stopSend();
    sending = false;
    emit ui_setTxLED(false);
    std::cout << "停止数据发送..." << std::endl;
}

void Runtime::startReceive()
{
    if (BlockSource* source = current())
        source->startReceive();
    receiving = true;
    emit ui_setRxLED(true);
}

void Runtime::stopReceive()
{
    if (BlockSource* source = current())
        source->stopReceive();
    receiving = false;
    emit ui_setRxLED(false);
    std::cout << "停止数据接收..." << std::endl;
}

void Runtime::setRxChannel(int ch)
{
    if (BlockSource* source = current())
        source->setRxChannel(ch);
}

int Runtime::boardRxChannel() const
{
    return currentFacts().rxChannel;
}

XDMARxWorker* Runtime::boardReceiver() const
{
    for (const auto& source : sources)
        if (auto* board = qobject_cast<BoardSource*>(source.get()))
            return board->receiver();
    return nullptr;
}

SignalBuffer* Runtime::loopSignalBuffer() const
{
    const int index = loopbackIndex();
    return index < 0 ? nullptr : static_cast<LoopbackSource*>(sources[static_cast<std::size_t>(index)].get())->signalBuffer();
}

void Runtime::shutdown()
{
    // Added sources and the loopback device first, then the boards; every
    // thread has ended before a board is closed, since the hardware workers
    // close their streams as their loops end.
    for (auto it = sources.rbegin(); it != sources.rend(); ++it)
        (*it)->stopThreads();
    for (const auto& source : sources)
        source->release();
    std::cout << "Runtime shutdown" << std::endl;
}

void Runtime::getArrayRxData(ArrayBlockPtr block)
{
    const std::size_t selected = static_cast<std::size_t>(std::clamp(block->selected, 0, NUM_CHANNELS - 1));
    std::lock_guard<std::mutex> lock(mutex);
    // The selected channel at once, as every block did before there were
    // eight: the recorder and the views read rx_block between updates.
    if (block->isCs16())
        convertBoardBlock(block->cs16[selected], rx_block, kBlockLength);
    else
        rx_block = block->cf32[selected];
    ++block_serial;
    ++blocks_from_current;
    if (block->isCs16()) {
        // Blocks the worker dropped still took their time on the board.
        const unsigned long long gap =
            last_board_serial && block->serial > last_board_serial ? block->serial - last_board_serial : 1;
        last_board_serial = block->serial;
        board_samples += gap * static_cast<unsigned long long>(kBlockLength);
    }
    rx_array_block = std::move(block);
    rx_array_serial = block_serial;
}

void Runtime::getLoopRxData(const std::vector<std::complex<float>>& buffer)
{
    std::lock_guard<std::mutex> lock(mutex);
    rx_block = buffer;
    takeInLocked();
}

void Runtime::takeInLocked()
{
    // The idle loopback hands over a block of exact zeros to clear the views;
    // a recording of it would pass for a quiet scene, so only a block with a
    // sample in it counts as received. Received blocks always carry noise, so
    // the scan stops at their first sample.
    const bool silence = std::all_of(rx_block.begin(), rx_block.end(),
                                     [](const std::complex<float>& s) { return s == std::complex<float>(); });
    ++block_serial;
    if (!silence)
        ++blocks_from_current;
    rx_array_block.reset();
}

void Runtime::copyRxData(std::vector<std::complex<float>>& into) const
{
    std::lock_guard<std::mutex> lock(mutex);
    into.assign(rx_block.begin(), rx_block.end());
}

ArrayBlockPtr Runtime::newestArrayBlock() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return rx_array_block;
}

void Runtime::stopUpdates()
{
    timer->stop();
}

void Runtime::startUpdates()
{
    timer->start(kUpdatePeriodMs);
}

void Runtime::preparePipeline()
{
    if (pipeline)
        return;
    pipeline = std::make_unique<Pipeline>();
    emit pipelineReady();
}

void Runtime::updateRxdata()
{
    preparePipeline();
    // rx_block is replaced only on this thread (the intake slots), so reading
    // it here needs no lock.
    if (rx_block.size() < static_cast<std::size_t>(kExcerptLength)) {
        qWarning() << "rx_signal_std too short!";
        return;
    }
    std::shared_ptr<const RangeDopplerReferences> refs;
    CfarConfig config;
    AngleConfig angle;
    std::optional<ChannelCalibration> calibration;
    unsigned long long arraySettings = 0;
    ArrayBlockPtr arrayBlock;
    unsigned long long arraySerial = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        arrayBlock = rx_array_block;
        arraySerial = rx_array_serial;
        refs = references;
        config = detection_config;
        angle = angle_config;
        calibration = receive_calibration;
        arraySettings = array_settings_serial;
    }
    if (!last_frame || block_serial != computed_serial || refs != computed_references || config != computed_config ||
        arraySettings != computed_array_settings) {
        pipeline->setDetection(config);
        pipeline->setAngle(angle);
        if (calibration)
            pipeline->setCalibration(*calibration);
        else
            pipeline->clearCalibration();
        const CurrentFacts source = currentFacts();
        rx_array = arrayBlock != nullptr;
        // Converting eight channels for every block would keep a core busy
        // at real time; an update needs only the newest.
        if (rx_array && arrayBlock->isCs16() && arraySerial != converted_array_serial) {
            for (std::size_t c = 0; c < NUM_CHANNELS; ++c)
                convertBoardBlock(arrayBlock->cs16[c], rx_channels[c], kBlockLength);
            converted_array_serial = arraySerial;
        }
        int channel = source.rxChannel >= 0 ? source.rxChannel : 0;
        if (rx_array)
            channel = arrayBlock->selected;
        const std::string& name = source.name;
        // Tracks belong to one source: another device or a playback starts afresh.
        if (name != tracked_source) {
            pipeline->resetTracks();
            tracked_source = name;
        }
        // A board's frames are stamped by its sample clock, the time its
        // samples span, so tracks follow the scene even when the host takes
        // blocks late; recorded files are frames the nominal interval apart.
        const bool board = source.board;
        const bool recorded = source.recorded;
        TrackerConfig tracking = pipeline->tracking();
        if (tracking.fixedInterval != recorded) {
            tracking.fixedInterval = recorded;
            pipeline->setTracking(tracking);
        }
        auto time = std::chrono::system_clock::now();
        if (board) {
            const auto span = std::chrono::duration<double>(static_cast<double>(board_samples) / SAMPLE_RATE_HZ);
            time = board_clock_start + std::chrono::duration_cast<std::chrono::system_clock::duration>(span);
        }
        PipelineInput input{rx_block, *refs, name, channel, time};
        if (rx_array)
            for (std::size_t c = 0; c < NUM_CHANNELS; ++c)
                input.channels[c] = arrayBlock->isCs16() ? &rx_channels[c] : &arrayBlock->cf32[c];
        last_frame = pipeline->process(input);
        computed_serial = block_serial;
        computed_array_settings = arraySettings;
        computed_references = refs;
        computed_config = config;
    }
    emit frameReady(last_frame);
}

bool Runtime::setDetection(const CfarConfig& config)
{
    if (!validateCfarConfig(config).empty())
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    detection_config = config;
    return true;
}

CfarConfig Runtime::detection() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return detection_config;
}

void Runtime::setCarrierMHz(double mhz)
{
    CfarConfig config = detection();
    config.carrierHz = mhz * 1e6;
    setDetection(config);
}

bool Runtime::setAngle(const AngleConfig& config)
{
    if (!validateAngleConfig(config).empty())
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    angle_config = config;
    ++array_settings_serial;
    return true;
}

AngleConfig Runtime::angle() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return angle_config;
}

bool Runtime::setReceiveCalibration(const ChannelCalibration& calibration)
{
    if (!validateCalibration(calibration).empty())
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    receive_calibration = calibration;
    ++array_settings_serial;
    return true;
}

void Runtime::clearReceiveCalibration()
{
    std::lock_guard<std::mutex> lock(mutex);
    receive_calibration.reset();
    ++array_settings_serial;
}

std::optional<ChannelCalibration> Runtime::receiveCalibration() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return receive_calibration;
}

RangeDopplerReferences Runtime::currentReferences() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return *references;
}

bool Runtime::hasBlockFromCurrentSource() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return blocks_from_current > 0;
}

unsigned long long Runtime::blocksTakenIn() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return block_serial;
}
