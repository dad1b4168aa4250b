#include "WriteFirmware.h"

#include "BlockTransfer.h"
#include "CommandPacket.h"
#include "FirmwareFile.h"
#include "FirmwareFormat.h"

#include <string>

namespace teedesk {

namespace {

void Show(TransferHost& host, const FirmwareMessage& message)
{
    host.ShowMessage(std::string(message.text), std::string(message.caption), MessageIcon::Error);
}

// Everything up to the clean-up; the file and its buffer are gone when this returns.
TransferResult Transfer(DeviceLink& link, const std::string& path, TransferHost& host)
{
    FirmwareFile file;
    if (const auto status = file.Open(path); status != FirmwareFile::Status::Ok) {
        Show(host, FileMessage(status));
        return {};
    }

    host.LockTransfer();

    const uint32_t n = file.length();

    if (const auto status = file.ReadAll(); status != FirmwareFile::Status::Ok) {
        Show(host, FileMessage(status));
        return {};
    }
    const std::span<const uint8_t> bytes = file.bytes();

    const FirmwareCheck check = CheckFirmware(bytes, link.model().IdentityName());
    if (!check.kind) {
        Show(host, check.refusal);
        return {};
    }

    const BlockTransfer transfer{Command::Firmware, n, [&host] { return host.IsConnected(); }};
    const BlocksResult sent = WriteBlocks(link, transfer, bytes, host);
    switch (sent.outcome) {
    case BlocksOutcome::Done:
        return {true, {}};
    case BlocksOutcome::OpeningFailed:
        return {false, "the watch did not accept the opening exchange of the firmware transfer"};
    case BlocksOutcome::DeviceRemoved:
        return {}; // the message said it
    case BlocksOutcome::BlockFailed:
        break;
    }
    return {false, "firmware block " + std::to_string(sent.block) + " of " + std::to_string(BlockCount(n)) +
                       " failed twice"};
}

} // namespace

TransferResult WriteFirmware(DeviceLink& link, const std::string& path, TransferHost& host)
{
    TransferResult result = Transfer(link, path, host);
    // Every way out, a refused file included, gives the page its button back and clears the lock.
    host.UnlockTransfer();
    return result;
}

} // namespace teedesk
