#pragma once
// Bodies of the window's board commands, so that each slot is one call.
// GUI thread only. Console lines are listed per command.

#include "radar_frame.h"

#include <QString>

#include <chrono>
#include <functional>
#include <string>

class HardwareInterface;
class QWidget;
struct ChannelCalibration;

namespace BoardCommands {

// send_PC_reset is HardwareInterface::resetDevice.

// PCIe_test: "正在检测PCIe连接", "on_PCIe_test_triggered", then
// "PCIe检测成功" or "PCIe检测失败". True when the link is up.
bool checkPCIePresence();

// PCIe_performance: "on_PCIe_performance_triggered", "正在测试PCIe读写速率",
// then the write check of "/dev/xdma0_h2c_0" and the read check of
// "/dev/xdma0_c2h_0" (2 s each with a board; see performHardwareCheck).
void checkPCIeSpeed(HardwareInterface& hardware);
// Its first two lines; the window then runs the two checks off the GUI
// thread (HardwareInterface::runHardwareCheck).
void announceSpeedCheck();

// Asks for the file to send; empty when the dialog was cancelled.
using FileChooser = std::function<QString(QWidget* window)>;
// The file dialog "请选择要发送的选择文件" on `window`, in the working
// directory, filter "*.bin".
QString askFileToSend(QWidget* window);

// File_send, for a window whose file has not yet been sent:
// "on_File_send_triggered", the file dialog, the answer stored in
// `sendFilePath`; then the file is sent (sendFileToDevice's lines), or, when
// none was chosen, the warning box "警告" / "请选择一个文件" on `window`.
// True when the file went to the board. The window pauses its timers around
// this call.
bool sendFile(HardwareInterface& hardware, QWidget* window, QString& sendFilePath,
              const FileChooser& choose = askFileToSend);

// File_receive: "on_File_receive_triggered", "正在接收文件", 1024 bytes from
// "/dev/xdma0_c2h_0" into "../data/datafile1_4K.bin" (the transfer tool's
// lines), then "文件接收成功" or "文件接收失败". True on success.
bool receiveFile();
// receiveFile in two halves: its first two lines (GUI thread), then the
// transfer and the result line (any thread).
void announceReceiveFile();
bool transferReceivedFile();

// Cali_emission: "on_Cali_emission_triggered", "正在启动发射校准";
// Cali_receive: "on_Cali_receive_triggered", "正在启动接收校准".
// With a calibration window, `window` is disabled and the calibration window
// shown enabled; `window` is enabled again when it closes. Without one
// (null) nothing else happens. The calibration window must be a top-level
// window that is not a child of `window`, or it would be disabled with it.
void startTransmitCalibration(QWidget* window, QWidget* calibrationWindow);
void startReceiveCalibration(QWidget* window, QWidget* calibrationWindow);

// What a receive calibration is made from and where it goes.
struct ReceiveCalibrationRequest {
    RadarFramePtr frame;   // the newest frame with every receive channel; null for none
    double carrierHz = 0;  // the frequency box's centre frequency
    std::chrono::system_clock::time_point now;
    std::string path;      // where the calibration is saved
    // Hands the calibration to the processing; false when it was refused.
    std::function<bool(const ChannelCalibration&)> apply;
};

// Measures the receive calibration from the frame's direct path, saves it
// and applies it. Standard output says what was measured (the summary and
// one line per channel, measureReceiveCalibration's lines) and where it was
// saved; standard error says why nothing was measured or saved, and a
// warning box "接收校准" on `window` (not modal, named
// "receiveCalibrationBox") repeats why nothing was measured. True when the
// calibration was applied.
bool calibrateReceive(QWidget* window, const ReceiveCalibrationRequest& request);

}  // namespace BoardCommands
