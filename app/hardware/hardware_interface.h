#pragma once
// Everything of the window that touches the board outside the streaming
// library: PCIe link and speed checks, file transfers, the status lamps and
// temperature, the transmit/receive lamps and the reset pulse. GUI thread
// only (the register tool it calls keeps process-wide state).
//
// No method throws: file and hardware errors go to ErrorHandler, whose
// message boxes are modal.

#include "board_status.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

class QLabel;

// The window's widgets this class draws into; any may be null (then it is
// left alone).
struct BoardLamps {
    QLabel* pcieStatus = nullptr;   // PCIe_status
    QLabel* auroraA = nullptr;      // auroraA_led
    QLabel* auroraB = nullptr;      // auroraB_led
    QLabel* temperature = nullptr;  // PCIe_temp
    QLabel* txStatus = nullptr;     // Tx_status
    QLabel* rxStatus = nullptr;     // Rx_status
};

class HardwareInterface {
public:
    explicit HardwareInterface(const BoardLamps& lamps) : lamps(lamps) {}
    ~HardwareInterface();
    HardwareInterface(const HardwareInterface&) = delete;
    HardwareInterface& operator=(const HardwareInterface&) = delete;

    // "正在检测PCIe连接", then "PCIe检测成功" or "PCIe检测失败".
    void testPCIe();
    // "正在测试PCIe读写速率", then the write and read checks.
    void testPCIePerformance();
    // Counter test of `device` under `name`: "[INFO] Testing <name> at
    // <device>", the counter lines, "<name>测试成功" or "<name>测试失败"; a
    // failure also shows the "硬件错误" box titled "<name> 测试". Blocks 2 s
    // when the node opens.
    void performHardwareCheck(const char* device, const std::string& name);
    // performHardwareCheck in two halves, so the two seconds can pass off
    // the GUI thread: the check with its console lines (any thread; the
    // driver's result, or nothing when the check did not run), then the
    // box of a failed check (GUI thread).
    static std::optional<int> runHardwareCheck(const char* device, const std::string& name);
    static void showHardwareCheckResult(const std::string& name, const std::optional<int>& result);
    // False after "错误: <operation>操作的文件名为空" when the name is empty.
    bool validateFileOperation(const QString& operation, const QString& file);
    // The whole file to "/dev/xdma0_h2c_0"; "文件发送测试成功/失败". True on
    // success; a file that cannot be opened shows the "文件错误" box.
    bool sendFileToDevice(const QString& file);
    // sendFileToDevice in two halves: the name checked and the file's
    // length learnt, with the "文件错误" box for a file that cannot be
    // opened (GUI thread; -1 when there is nothing to send), then the
    // transfer and its line (any thread).
    qint64 sendableSize(const QString& file);
    static bool transferFileToDevice(const QString& file, qint64 size);
    // 1024 bytes from "/dev/xdma0_c2h_0" into `file`; "文件接收测试成功/失败".
    bool receiveFileFromDevice(const QString& file);
    // The status poll's board half: readBoardStatus() shown on the lamps.
    // After boardLost() everything stays off until the presence check
    // succeeds and the registers are read from a register node other than
    // the one the lost board left behind (a board that comes back is a new
    // node; a killed simulator's files keep their last words for ever).
    void getDeviceStatus();
    // The board went away under a stream: every lamp grey, the temperature
    // "-- ℃", the register mapping released, until getDeviceStatus sees the
    // board anew.
    void boardLost();
    bool isBoardLost() const { return lost; }
    // The receive stream's counters at this poll; returns the report kept
    // for the status page. Prints one warning (standard error) when the bad
    // frames of the interval since the last call exceed 1 % of its frames.
    const FrameReport& showFrames(std::uint64_t received, std::uint64_t bad);
    const FrameReport& lastFrames() const { return frames; }
    // Link, Aurora lamps green or grey; temperature text resized to fit.
    void showStatus(const BoardStatus& status);
    // What the last poll (or showStatus) found; all off before the first.
    const BoardStatus& lastStatus() const { return last; }
    void setTxLED(bool on);
    void setRxLED(bool on);
    // 0x0100 := 1, then := 0 (the register tool's lines), then "hand_reset_ok".
    void resetDevice();

private:
    BoardLamps lamps;
    BoardStatus last;
    bool lost = false;
    // The register node the lost board left, held open so that its inode
    // cannot be handed to a new node; -1 when there was none.
    int lostNode = -1;
    FrameHealth health;
    FrameReport frames;
};
