#pragma once
// Which devices zelt-cli can offer, and the box that lists them.

#include <string>
#include <vector>

namespace zelt_cli {

struct DeviceInfo {
    std::string name;
    std::string type;
    std::string path;
    bool available = false;
    std::string status;
};

class DeviceManager {
public:
    // The board when its host-to-card node exists (looked up through the
    // node-path function, so ZELT_XDMA_DIR can point at a simulated board),
    // then the loopback device. The board is "Ready" when its user register
    // node is a character device or a file holding the whole register
    // window; otherwise it is listed unavailable, its status saying what the
    // node lacks. Throws std::exception when the file system cannot answer
    // (for example a directory that may not be searched).
    static std::vector<DeviceInfo> detect_devices();
    static void print_device_list(const std::vector<DeviceInfo>& devices);
};

}  // namespace zelt_cli
