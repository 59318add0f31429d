#include "device_manager.h"

#include "logger.h"
#include "xdma_node_path.h"

#include <climits>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace zelt_cli {

namespace {

const char k_board_node[] = "/dev/xdma0_h2c_0";

bool board_present()
{
    char path[PATH_MAX];
    if (xdma_node_path(k_board_node, path, sizeof path) < 0)
        throw std::runtime_error(std::string("cannot name the device node ") + k_board_node +
                                 " (ZELT_XDMA_DIR too long)");
    return std::filesystem::exists(path);
}

std::string left_in_field(const std::string& text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace

std::vector<DeviceInfo> DeviceManager::detect_devices()
{
    std::vector<DeviceInfo> devices;
    if (board_present()) {
        // The name a user passes on is the driver's, also when a simulator
        // stands in for the board.
        devices.push_back({"XDMA PCIe", "xdma", "/dev/xdma0", true, "Ready"});
        Logger::info("Found XDMA device at /dev/xdma0");
    }
    devices.push_back({"Loopback", "loop", "internal", true, "Ready"});
    return devices;
}

void DeviceManager::print_device_list(const std::vector<DeviceInfo>& devices)
{
    if (devices.empty()) {
        Logger::warn("No devices found");
        return;
    }
    std::cout << "\n┌─ Available Devices ─────────────────────────────────┐\n";
    for (size_t i = 0; i < devices.size(); ++i) {
        const DeviceInfo& d = devices[i];
        std::cout << "│ [" << i << "] " << (d.available ? "✓" : "✗") << " " << left_in_field(d.name, 20) << " ("
                  << d.type << ")\n";
        std::cout << "│     Path: " << d.path << "\n";
        std::cout << "│     Status: " << d.status << "\n";
    }
    std::cout << "└─────────────────────────────────────────────────────┘\n\n" << std::flush;
}

}  // namespace zelt_cli
