#pragma once
// How a board is opened: from the driver's open options ("devid:<n>") to an
// open device, or null on failure. kovra_open_device unless a caller stands
// in for the driver (tests make an open slow, or fail it).

#include <functional>

struct kovra_device_descriptor;

using BoardOpener = std::function<kovra_device_descriptor*(const char* options)>;
