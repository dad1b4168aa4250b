#include "BlockTransfer.h"

#include <algorithm>
#include <cstring>

namespace teedesk {

namespace {

// `attempt(block)` is one exchange of the block; true when the watch took or gave it.
template <typename Attempt>
BlocksResult EachBlock(const BlockTransfer& transfer, TransferHost& host, Attempt&& attempt)
{
    const uint32_t blocks = BlockCount(transfer.size);
    for (uint32_t block = 0; block < blocks; ++block) {
        if (!transfer.connected()) {
            host.ShowMessage(kTextDeviceRemoved, kCaptionError, MessageIcon::Error);
            return {BlocksOutcome::DeviceRemoved, block};
        }
        bool done = false;
        for (int tried = 0; tried < transfer.attempts && !done; ++tried)
            done = attempt(block);
        if (!done)
            return {BlocksOutcome::BlockFailed, block};
        host.SetProgressPos(BlockProgress(block, transfer.size));
        host.ReportBytes(std::min<uint64_t>(uint64_t{block + 1} * kBlockSize, transfer.size), transfer.size);
    }
    host.SetProgressPos(100);
    return {BlocksOutcome::Done, blocks};
}

} // namespace

uint32_t BlockCount(uint32_t size) { return size / kBlockSize + (size % kBlockSize != 0 ? 1 : 0); }

int BlockProgress(uint64_t block, uint32_t size)
{
    // In 64 bits: 25600 * block leaves 32 bits behind from about 168,000 blocks on.
    return size == 0 ? 0 : static_cast<int>(25600 * block / size);
}

BlocksResult WriteBlocks(DeviceLink& link, const BlockTransfer& transfer, std::span<const uint8_t> data,
                         TransferHost& host)
{
    if (!link.OpeningExchange(transfer.command, 0, transfer.size))
        return {BlocksOutcome::OpeningFailed, 0};

    const BlocksResult result = EachBlock(transfer, host, [&](uint32_t block) {
        const size_t offset = size_t{block} * kBlockSize;
        if (offset + kBlockSize <= data.size())
            return link.WriteBlock(transfer.command, data.data() + offset, block);
        // The watch knows the size from the opening exchange; the rest of the block is zeros.
        uint8_t tail[kBlockSize] = {};
        if (offset < data.size())
            std::memcpy(tail, data.data() + offset, data.size() - offset);
        return link.WriteBlock(transfer.command, tail, block);
    });

    if (result.outcome == BlocksOutcome::Done)
        host.SetProgressText(kTextCompleted);
    else if (result.outcome == BlocksOutcome::BlockFailed)
        host.SetProgressText(kTextNotCompleted); // nobody takes the bar's last position for a finished update
    return result;
}

BlocksResult ReadBlocks(DeviceLink& link, const BlockTransfer& transfer, std::span<uint8_t> destination,
                        TransferHost& host)
{
    if (destination.size() < size_t{BlockCount(transfer.size)} * kBlockSize)
        return {BlocksOutcome::BlockFailed, 0}; // nothing asked that could not be kept
    host.SetProgressPos(0);
    return EachBlock(transfer, host, [&](uint32_t block) {
        return link.ReadBlock(transfer.command, block, destination.data() + size_t{block} * kBlockSize);
    });
}

} // namespace teedesk
