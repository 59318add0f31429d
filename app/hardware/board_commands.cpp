/*
 * Implements the window's board commands as free functions. Each prints its console lines, calls
 * into the board layer (the link probe, HardwareInterface checks and transfers, or
 * dma_from_device) and returns whether it worked. Both calibration starters go through
 * startCalibration. It disables the main window, shows the calibration window and attaches a
 * single EnableOnClose filter that re-enables the main window. calibrateReceive measures, reports,
 * saves and applies a receive calibration in that order.
 */
#include "board_commands.h"

#include "board_status.h"
#include "calibration_file.h"
#include "receive_calibration_run.h"
#include "dma_from_device.h"
#include "hardware_interface.h"
#include "zelt_constants.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <iostream>

namespace {

constexpr const char* kReceivedFile = "../data/datafile1_4K.bin";
constexpr uint64_t kReceiveBytes = 1024;

// Enables the main window again when the calibration window closes or hides.
class EnableOnClose : public QObject {
public:
    // The filter is parented to the calibration window, so it is destroyed with it. The QPointer
    // becomes null if the main window is deleted first, so the filter never enables a dead widget.
    EnableOnClose(QWidget* calibrationWindow, QWidget* window) : QObject(calibrationWindow), window(window)
    {
        setObjectName(QStringLiteral("zelt_enable_on_close"));
        calibrationWindow->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Close || event->type() == QEvent::Hide) && window)
            window->setEnabled(true);
        // Close and hide are passed on unchanged; the filter only watches them.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window;
};

void startCalibration(QWidget* window, QWidget* calibrationWindow, const char* slotName, const char* message)
{
    // The lines are printed before the null check, so they appear even when there is no
    // calibration window.
    std::cout << slotName << std::endl;
    std::cout << message << std::endl;
    if (!calibrationWindow || !window)
        return;
    // The filter is found by object name among direct children, so repeated starts reuse the first
    // filter instead of stacking new ones.
    if (!calibrationWindow->findChild<EnableOnClose*>(QStringLiteral("zelt_enable_on_close"),
                                                      Qt::FindDirectChildrenOnly))
        new EnableOnClose(calibrationWindow, window);
    window->setEnabled(false);
    calibrationWindow->setEnabled(true);
    calibrationWindow->show();
}

}  // namespace

namespace BoardCommands {

bool checkPCIePresence()
{
    std::cout << "正在检测PCIe连接" << std::endl;
    std::cout << "on_PCIe_test_triggered" << std::endl;
    const bool up = checkPCIeLink() == 0;
    std::cout << (up ? "PCIe检测成功" : "PCIe检测失败") << std::endl;
    return up;
}

void announceSpeedCheck()
{
    std::cout << "on_PCIe_performance_triggered" << std::endl;
    std::cout << "正在测试PCIe读写速率" << std::endl;
}

void checkPCIeSpeed(HardwareInterface& hardware)
{
    announceSpeedCheck();
    hardware.performHardwareCheck(DeviceConstants::XDMA_H2C_DEVICE, "PCIe写");
    hardware.performHardwareCheck(DeviceConstants::XDMA_C2H_DEVICE, "PCIe读");
}

QString askFileToSend(QWidget* window)
{
    return QFileDialog::getOpenFileName(window, QStringLiteral("请选择要发送的选择文件"), QDir::currentPath(),
                                        QStringLiteral("*.bin"));
}

bool sendFile(HardwareInterface& hardware, QWidget* window, QString& sendFilePath, const FileChooser& choose)
{
    std::cout << "on_File_send_triggered" << std::endl;
    // The path is overwritten even when the chooser returns empty. Callers can pass their own
    // chooser in place of the dialog.
    sendFilePath = choose(window);
    if (!sendFilePath.isEmpty())
        return hardware.sendFileToDevice(sendFilePath);
    QMessageBox::warning(window, QStringLiteral("警告"), QStringLiteral("请选择一个文件"), QMessageBox::Ok);
    return false;
}

bool receiveFile()
{
    announceReceiveFile();
    // The announcement comes first, then the transfer, just as the split halves are called from
    // separate threads.
    return transferReceivedFile();
}

void announceReceiveFile()
{
    std::cout << "on_File_receive_triggered" << std::endl;
    std::cout << "正在接收文件" << std::endl;
}

bool transferReceivedFile()
{
    // The 1024 bytes are written to a relative path, resolved against the working directory.
    const bool ok = dma_from_device(DeviceConstants::XDMA_C2H_DEVICE, kReceivedFile, kReceiveBytes) == 0;
    std::cout << (ok ? "文件接收成功" : "文件接收失败") << std::endl;
    return ok;
}

void startTransmitCalibration(QWidget* window, QWidget* calibrationWindow)
{
    startCalibration(window, calibrationWindow, "on_Cali_emission_triggered", "正在启动发射校准");
}

void startReceiveCalibration(QWidget* window, QWidget* calibrationWindow)
{
    startCalibration(window, calibrationWindow, "on_Cali_receive_triggered", "正在启动接收校准");
}

bool calibrateReceive(QWidget* window, const ReceiveCalibrationRequest& request)
{
    const ReceiveCalibrationRun run = measureReceiveCalibration(request.frame.get(), request.carrierHz, request.now);
    if (!run.ok) {
        std::cerr << run.problem << std::endl;
        if (window) {
            // Not modal: the window keeps drawing, and a script driving it
            // is not held up.
            auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("接收校准"),
                                        QString::fromStdString(run.problem), QMessageBox::Ok, window);
            // The box is parented to the window and deletes itself when closed. open() returns at
            // once.
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setObjectName(QStringLiteral("receiveCalibrationBox"));
            box->open();
        }
        return false;
    }
    // The frame is dereferenced only after a successful measurement.
    for (const std::string& line : describeReceiveCalibration(run, request.frame->directPath.size()))
        std::cout << line << std::endl;
    // Applied even when it cannot be saved: the measurement holds for this
    // session either way.
    const std::string saveProblem = calibration_file::save(request.path, run.calibration);
    if (saveProblem.empty())
        std::cout << "接收校准已保存：" << request.path << std::endl;
    else
        std::cerr << "接收校准未保存：" << saveProblem << std::endl;
    // An empty apply function counts as refused, so this returns false even when the save
    // succeeded.
    const bool applied = request.apply && request.apply(run.calibration);
    if (!applied)
        std::cerr << "接收校准未被处理链采用" << std::endl;
    return applied;
}

}  // namespace BoardCommands
