/*
 * Turns the 256-byte payload of the watch's version reply into firmware and Bluetooth version
 * strings, and runs that query over a DeviceLink. QueryVersions takes the model before the
 * exchange and hands the payload to ReadVersions; the formatting functions only join the strings.
 */
#include "VersionText.h"

#include "CommandPacket.h"
#include "DeviceModel.h"

#include <cstdio>

namespace teedesk {

namespace {

// "major.minor" with the minor part in two digits, or "major.minor.third".
std::string VersionNumber(unsigned major, unsigned minor, unsigned third)
{
    char text[32];
    // The 32 bytes hold three ten-digit values with their dots; a third part of 0 means there is
    // none, so "x.yy.000" never appears.
    if (third != 0)
        std::snprintf(text, sizeof text, "%u.%02u.%03u", major, minor, third);
    else
        std::snprintf(text, sizeof text, "%u.%02u", major, minor);
    return text;
}

} // namespace

WatchVersions ReadVersions(const uint8_t* v, uint16_t modelIndex)
{
    WatchVersions versions;
    versions.modelIndex = modelIndex;
    versions.firmware =
        VersionNumber(v[VersionByte::FirmwareMajor], v[VersionByte::FirmwareMinor], v[VersionByte::FirmwareThird]);
    // For kModelBandF, bluetooth stays empty, and FormatVersionText reads that as no Bluetooth
    // part.
    if (modelIndex != kModelBandF)
        versions.bluetooth = VersionNumber(v[VersionByte::BluetoothMajor], v[VersionByte::BluetoothMinor],
                                           v[VersionByte::BluetoothThird]);
    return versions;
}

std::string FormatVersionText(const WatchVersions& versions)
{
    std::string text = "ファームウェアバージョン " + versions.firmware;
    if (versions.bluetooth)
        text += "\tBluetooth バージョン " + *versions.bluetooth;
    return text;
}

std::string FormatVersionText(const uint8_t* v, uint16_t modelIndex)
{
    return FormatVersionText(ReadVersions(v, modelIndex));
}

std::optional<WatchVersions> QueryVersions(DeviceLink& link)
{
    // The model the reply belongs to: taken before the exchange, which fails if the link closes.
    const DeviceModel model = link.model();
    if (!link.isOpen())
        return std::nullopt;
    // The payload is kBlockSize bytes, as ReadBlock fills one block.
    uint8_t payload[kBlockSize];
    if (!link.ReadBlock(Command::Version, 0, payload))
        return std::nullopt;
    return ReadVersions(payload, model.modelIndex);
}

std::optional<std::string> QueryVersionText(DeviceLink& link)
{
    const std::optional<WatchVersions> versions = QueryVersions(link);
    if (!versions)
        return std::nullopt;
    return FormatVersionText(*versions);
}

} // namespace teedesk
