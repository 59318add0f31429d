#include "device_manager.h"

#include "logger.h"
#include "xdma_node_path.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include <sys/stat.h>

namespace zelt_cli {

namespace {

const char k_board_node[] = "/dev/xdma0_h2c_0";
const char k_register_node[] = "/dev/xdma0_user";
// The board's user register window, as the driver library maps it.
constexpr long long k_register_window = 0x100000;

std::string node_path(const char* node)
{
    char path[PATH_MAX];
    if (xdma_node_path(node, path, sizeof path) < 0)
        throw std::runtime_error(std::string("cannot name the device node ") + node +
                                 " (ZELT_XDMA_DIR too long)");
    return path;
}

bool board_present()
{
    return std::filesystem::exists(node_path(k_board_node));
}

// What the register node offers: empty when a program could map the whole
// window, else why not. A plain file standing in for the node (a simulated
// board) must hold the whole window; one that does not would be read past
// its end.
std::string register_window_problem()
{
    const std::string node = k_register_node;
    struct stat st;
    if (::stat(node_path(k_register_node).c_str(), &st) != 0)
        return errno == ENOENT ? node + " missing" : node + ": " + std::strerror(errno);
    if (S_ISCHR(st.st_mode))
        return {};
    if (!S_ISREG(st.st_mode))
        return node + " is not a register window";
    if (st.st_size < k_register_window)
        return node + " holds " + std::to_string(st.st_size) + " of " + std::to_string(k_register_window) +
               " register bytes";
    return {};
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
        const std::string problem = register_window_problem();
        devices.push_back({"XDMA PCIe", "xdma", "/dev/xdma0", problem.empty(),
                           problem.empty() ? "Ready" : "Not ready: " + problem});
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
