/*
 * Reads the board half of the status poll. checkPCIeLink probes the control node through reg_rw.
 * readBoardStatus uses that probe to choose between releasing the register mapping and
 * revalidating and mapping it before reading the link, temperature and drop registers. FrameHealth
 * turns cumulative frame counters into one interval's shares. Temperature words become Celsius and
 * display text.
 */
#include "board_status.h"

#include "reg_rw.h"
#include "zelt_constants.h"

namespace {

constexpr const char* kLinkProbeAddress = "0x0000";

}  // namespace

int checkPCIeLink()
{
    const char* const argv[] = {"reg_rw", DeviceConstants::XDMA_CONTROL_DEVICE, kLinkProbeAddress, "w"};
    // The count of 4 matches the four argv entries.
    return reg_rw(4, argv);
}

BoardStatus readBoardStatus()
{
    BoardStatus status;
    status.linkUp = checkPCIeLink() == 0;
    if (!status.linkUp) {
        cleanup_mmap();
        return status;
    }
    revalidate_mmap();
    // If mapping fails, linkUp stays true while every register field keeps its default.
    if (init_mmap() != 0)
        return status;
    status.auroraA = read_reg(DeviceConstants::AURORA_A_STATUS_ADDR) == 1;
    status.auroraB = read_reg(DeviceConstants::AURORA_B_STATUS_ADDR) == 1;
    status.temperatureC = temperatureFromWord(static_cast<uint32_t>(read_reg(DeviceConstants::STATUS_REG_ADDR)));
    status.framesDropped = static_cast<uint32_t>(read_reg(DeviceConstants::C2H_DROPPED_ADDR));
    return status;
}

FrameReport FrameHealth::update(std::uint64_t received, std::uint64_t bad, const std::optional<std::uint32_t>& dropped,
                                bool& warn)
{
    FrameReport report;
    report.known = true;
    report.received = received;
    report.bad = bad;
    report.dropped = dropped;
    warn = false;
    // Counters that went backwards belong to a new stream: start over.
    if (!started || received < lastReceived || bad < lastBad) {
        started = true;
        lastReceived = received;
        lastBad = bad;
        warned = false;
        return report;
    }
    report.secondBad = bad - lastBad;
    // The received count holds accepted frames only, so bad frames are added back. Example:
    // received goes 1000 to 1990 and bad goes 5 to 20, giving secondBad 15 and secondFrames 1005;
    // 15 exceeds 10.05, so the interval has too many bad frames.
    report.secondFrames = (received - lastReceived) + report.secondBad;
    lastReceived = received;
    lastBad = bad;
    report.tooManyBad = report.secondFrames > 0 &&
                        static_cast<double>(report.secondBad) > kBadShareLimit * static_cast<double>(report.secondFrames);
    if (report.tooManyBad && !warned)
        warn = true;
    // A clean interval ends the spell; an interval without frames does not.
    if (report.secondFrames > 0)
        warned = report.tooManyBad;
    return report;
}

std::optional<double> temperatureFromWord(uint32_t word)
{
    // Words above 16 bits give no reading.
    if (word > 0xffffu)
        return std::nullopt;
    // Example: word 32768 gives 32768 * 503.975 / 65536 = 251.9875, minus 273.15, which is
    // -21.1625 ℃.
    return word * 503.975 / 65536.0 - 273.15;
}

QString temperatureText(const std::optional<double>& celsius)
{
    if (!celsius)
        return QStringLiteral("-- ℃");
    return QString::number(*celsius, 'f', 2) + QStringLiteral(" ℃");
}
