/*
 * Copies the driver library's device records into BoardInfo values, keeping label, serial and the
 * link flag.
 */
#include "board_enumeration.h"

#include "kovra_api.h"

std::vector<BoardInfo> enumerateBoards(std::size_t capacity)
{
    std::vector<kovra_device_info> infos(capacity);
    const int found = kovra_enumerate_devices(infos.data(), infos.size());
    std::vector<BoardInfo> boards;
    // Bounded by both counts, so a negative result gives an empty list.
    for (int k = 0; k < found && static_cast<std::size_t>(k) < capacity; ++k) {
        const kovra_device_info& info = infos[static_cast<std::size_t>(k)];
        boards.push_back({info.label, info.serial, info.aurora_ok != 0});
    }
    return boards;
}
