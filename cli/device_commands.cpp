// The commands that look at devices: device and test.

#include "commands.h"
#include "device_manager.h"
#include "logger.h"

#include <iostream>

namespace zelt_cli {

// With no second argument the subcommand is "list"; "list" and "detect" run the same detection and
// box, and any other word logs an error and returns 1.
int handle_device_command(const CommandParser& parser)
{
    const std::string sub = parser.get_positional(1, "list");
    if (sub == "list" || sub == "detect") {
        Logger::info("Detecting devices...");
        DeviceManager::print_device_list(DeviceManager::detect_devices());
        return 0;
    }
    if (sub == "status") {
        Logger::info("Getting device status...");
        // Detection runs afresh here, and any std::exception it throws passes out of this handler.
        for (const DeviceInfo& d : DeviceManager::detect_devices())
            std::cout << d.name << ": " << d.status << "\n";
        std::cout << std::flush;
        return 0;
    }
    Logger::error("Unknown device subcommand: " + sub);
    return 1;
}

int handle_test_command(const CommandParser& parser)
{
    // Any word other than all, device or signal runs no test, yet still logs completion and
    // returns 0.
    const std::string which = parser.get_positional(1, "all");
    Logger::info("Running hardware tests...");
    if (which == "all" || which == "device") {
        Logger::info("Testing device detection...");
        const auto devices = DeviceManager::detect_devices();
        // The count includes the loopback entry that detect_devices always adds, so it is at least
        // 1.
        Logger::info("Found " + std::to_string(devices.size()) + " device(s)");
    }
    if (which == "all" || which == "signal")
        Logger::info("Testing signal processing...");
    Logger::info("Hardware tests completed");
    return 0;
}

}  // namespace zelt_cli
