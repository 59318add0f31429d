/*
 * Drives the board from the window: PCIe checks through xdma_performance, file transfers through
 * the DMA tools, the register reset and the status lamps. Status flows from readBoardStatus
 * through getDeviceStatus to showStatus, which stores it in `last` and paints lamps through paint.
 * boardLost sets `lost` and keeps open the user node it last saw. getDeviceStatus then shows
 * everything off until a link, a temperature reading and a different node all appear. showFrames
 * feeds last.framesDropped into FrameHealth, so it reports the drop count from the latest poll.
 */
#include "hardware_interface.h"

#include "dma_from_device.h"
#include "dma_to_device.h"
#include "errors.h"
#include "led.h"
#include "node_open.h"
#include "performance.h"
#include "raii.h"
#include "reg_rw.h"
#include "zelt_constants.h"

#include <QLabel>
#include <QVariant>

#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kLampSize = 16;
constexpr int kLampGood = 2;
constexpr int kLampOff = 0;
constexpr uint32_t kCheckTransferSize = 32768;
constexpr uint32_t kCheckRounds = 1;
constexpr uint64_t kReceiveBytes = 1024;

// Restyling a shown lamp costs more than the rest of the status poll put
// together, and the poll repeats the same colours every second: a lamp that
// still wears the style painted last time for the same colour is left alone.
const char* const kPaintedState = "zeltLampState";
const char* const kPaintedStyle = "zeltLampStyle";

void paint(QLabel* lamp, bool good)
{
    if (!lamp)
        return;
    const int state = good ? kLampGood : kLampOff;
    const QVariant painted = lamp->property(kPaintedState);
    // Both the colour and the stylesheet painted are recorded. If anything else restyles the lamp,
    // the stylesheets no longer match and the lamp is repainted.
    if (painted.isValid() && painted.toInt() == state && lamp->styleSheet() == lamp->property(kPaintedStyle).toString())
        return;
    setLED(lamp, state, kLampSize);
    lamp->setProperty(kPaintedState, state);
    lamp->setProperty(kPaintedStyle, lamp->styleSheet());
}

}  // namespace

void HardwareInterface::testPCIe()
{
    std::cout << "正在检测PCIe连接" << std::endl;
    std::cout << (checkPCIeLink() == 0 ? "PCIe检测成功" : "PCIe检测失败") << std::endl;
}

void HardwareInterface::testPCIePerformance()
{
    std::cout << "正在测试PCIe读写速率" << std::endl;
    performHardwareCheck(DeviceConstants::XDMA_H2C_DEVICE, "PCIe写");
    performHardwareCheck(DeviceConstants::XDMA_C2H_DEVICE, "PCIe读");
}

void HardwareInterface::performHardwareCheck(const char* device, const std::string& name)
{
    showHardwareCheckResult(name, runHardwareCheck(device, name));
}

std::optional<int> HardwareInterface::runHardwareCheck(const char* device, const std::string& name)
{
    // An invalid path or an exception gives nullopt, which showHardwareCheckResult ignores.
    if (!ParameterValidator::validateDevicePath(device)) {
        ErrorHandler::logError("Invalid device path for " + name);
        return std::nullopt;
    }
    try {
        ErrorHandler::logInfo("Testing " + name + " at " + device);
        const int result = xdma_performance(device, kCheckTransferSize, kCheckRounds);
        StatusManager::reportHardwareTest(name, result == 0);
        return result;
    } catch (const std::exception& error) {
        ErrorHandler::logError("Unexpected error during " + name + " test: " + error.what());
        return std::nullopt;
    }
}

void HardwareInterface::showHardwareCheckResult(const std::string& name, const std::optional<int>& result)
{
    // Only a non-zero return code goes to the hardware error handler.
    if (!result || *result == 0)
        return;
    const HardwareError error("Performance test failed with code " + std::to_string(*result));
    ErrorHandler::handleHardwareError(QString::fromStdString(name + " 测试"), error);
}

bool HardwareInterface::validateFileOperation(const QString& operation, const QString& file)
{
    if (!file.isEmpty())
        return true;
    std::cerr << "错误: " << operation.toStdString() << "操作的文件名为空" << std::endl;
    return false;
}

bool HardwareInterface::sendFileToDevice(const QString& file)
{
    const qint64 size = sendableSize(file);
    // Opening or validation failures give -1 and skip the transfer. An empty file (size 0) is
    // still passed to dma_to_device.
    return size >= 0 && transferFileToDevice(file, size);
}

qint64 HardwareInterface::sendableSize(const QString& file)
{
    const QString operation = QStringLiteral("发送");
    if (!validateFileOperation(operation, file))
        return -1;
    try {
        // The length is all that is needed here; reading a capture-sized
        // file into memory to learn it would not even fit a QByteArray.
        FileRAII source(file, QIODevice::ReadOnly, operation);
        return source.get().size();
    } catch (const std::runtime_error& error) {
        ErrorHandler::handleFileError(operation, file, error);
        return -1;
    }
}

bool HardwareInterface::transferFileToDevice(const QString& file, qint64 size)
{
    const QByteArray name = file.toLocal8Bit();
    // The path is converted to local 8-bit for the C transfer tool.
    const int result =
        dma_to_device(DeviceConstants::XDMA_H2C_DEVICE, name.constData(), static_cast<uint64_t>(size));
    StatusManager::reportHardwareTest("文件发送", result == 0);
    return result == 0;
}

bool HardwareInterface::receiveFileFromDevice(const QString& file)
{
    if (!validateFileOperation(QStringLiteral("接收"), file))
        return false;
    const QByteArray name = file.toLocal8Bit();
    // The fixed kReceiveBytes is read whatever the file.
    const int result = dma_from_device(DeviceConstants::XDMA_C2H_DEVICE, name.constData(), kReceiveBytes);
    StatusManager::reportHardwareTest("文件接收", result == 0);
    return result == 0;
}

namespace {

// True when the register node now at the node's path is not `held`: the
// board was seen anew. Without a held node any node that answers is new.
bool isNewRegisterNode(int held)
{
    struct stat now {};
    // With no node answering at the path, there is no board to call new.
    if (stat_xdma_node(DeviceConstants::XDMA_USER_DEVICE, &now) != 0)
        return false;
    struct stat old {};
    // A failed open in boardLost (held < 0) makes any node that answers count as new.
    if (held < 0 || ::fstat(held, &old) != 0)
        return true;
    // The same path with a different device or inode means the node was created anew.
    return now.st_dev != old.st_dev || now.st_ino != old.st_ino;
}

}  // namespace

HardwareInterface::~HardwareInterface()
{
    if (lostNode >= 0)
        ::close(lostNode);
}

void HardwareInterface::getDeviceStatus()
{
    BoardStatus status = readBoardStatus();
    if (lost) {
        // All three conditions are needed. Otherwise the poll's result is discarded in favour of
        // an all-off status.
        if (status.linkUp && status.temperatureC && isNewRegisterNode(lostNode)) {
            lost = false;
            if (lostNode >= 0)
                ::close(lostNode);
            lostNode = -1;
        } else {
            // What the old nodes hold is not the board's state.
            cleanup_mmap();
            status = BoardStatus{};
            status.lost = true;
        }
    }
    showStatus(status);
}

void HardwareInterface::boardLost()
{
    // The node is opened only on the first loss, so repeated calls keep the first descriptor
    // rather than leaking new ones.
    if (!lost)
        lostNode = open_xdma_node(DeviceConstants::XDMA_USER_DEVICE, O_RDONLY | O_CLOEXEC);
    lost = true;
    cleanup_mmap();
    BoardStatus off;
    off.lost = true;
    showStatus(off);
    // The transmit and receive lamps are not part of showStatus, so they are turned off here.
    paint(lamps.txStatus, false);
    paint(lamps.rxStatus, false);
}

const FrameReport& HardwareInterface::showFrames(std::uint64_t received, std::uint64_t bad)
{
    bool warn = false;
    frames = health.update(received, bad, last.framesDropped, warn);
    if (warn)
        std::cerr << "[WARNING] 板卡坏帧过多：最近一秒 " << frames.secondFrames << " 帧中 " << frames.secondBad
                  << " 帧校验失败（超过 1%）" << std::endl;
    // The returned reference points at the member `frames` and holds until the next call.
    return frames;
}

void HardwareInterface::showStatus(const BoardStatus& status)
{
    last = status;
    paint(lamps.pcieStatus, status.linkUp);
    paint(lamps.auroraA, status.auroraA);
    paint(lamps.auroraB, status.auroraB);
    const QString temperature = temperatureText(status.temperatureC);
    // The text is set and resized only when it changes, matching paint's skip of repeated colours.
    if (lamps.temperature && lamps.temperature->text() != temperature) {
        lamps.temperature->setText(temperature);
        lamps.temperature->adjustSize();
    }
}

void HardwareInterface::setTxLED(bool on)
{
    paint(lamps.txStatus, on);
}

void HardwareInterface::setRxLED(bool on)
{
    paint(lamps.rxStatus, on);
}

void HardwareInterface::resetDevice()
{
    // The register is written 1 then 0, so it is left at 0 after the pulse.
    write_reg(DeviceConstants::DDR_REG_ADDR, 1);
    write_reg(DeviceConstants::DDR_REG_ADDR, 0);
    std::cout << "hand_reset_ok" << std::endl;
}
