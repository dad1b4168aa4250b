#pragma once
// The watch's firmware and Bluetooth versions as the firmware page shows them.

#include "DeviceLink.h"
#include "VersionByte.h"

#include <cstdint>
#include <optional>
#include <string>

namespace teedesk {

// The version numbers as the page writes them ("1.05", "2.01.003").
struct WatchVersions {
    uint16_t modelIndex = 0;
    std::string firmware;
    std::optional<std::string> bluetooth; // none on the LK-Band F
};
WatchVersions ReadVersions(const uint8_t* payload256, uint16_t modelIndex);

// UTF-8; the LK-Band F has no Bluetooth part, the others get it after a TAB.
std::string FormatVersionText(const WatchVersions& versions);
std::string FormatVersionText(const uint8_t* payload256, uint16_t modelIndex);

// One version query (command 1, block read, argument 0); nothing when it failed.
std::optional<WatchVersions> QueryVersions(DeviceLink& link);
std::optional<std::string> QueryVersionText(DeviceLink& link);

} // namespace teedesk
