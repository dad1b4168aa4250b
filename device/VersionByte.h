#pragma once
// Where the watch puts its version numbers in the payload of its reply to command 1.

#include <cstddef>

namespace teedesk::VersionByte {

constexpr size_t FirmwareMinor = 2;
constexpr size_t FirmwareMajor = 3;
constexpr size_t BluetoothThird = 14; // 0: a two-part version
constexpr size_t FirmwareThird = 15;  // 0: a two-part version
constexpr size_t BluetoothMinor = 16;
constexpr size_t BluetoothMajor = 17;

} // namespace teedesk::VersionByte
