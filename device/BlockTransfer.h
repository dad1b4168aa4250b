#pragma once
// The block frame every transfer shares: after the opening exchange, each 256-byte block is
// preceded by a connection check, gets its attempts, and then moves the bar to the share of
// the bytes that lay before it.

#include "DeviceLink.h"
#include "TransferHost.h"

#include <cstdint>
#include <functional>
#include <span>

namespace teedesk {

// Each block gets this many attempts before the transfer stops.
constexpr int kBlockAttempts = 2;

// One transfer's blocks: the command they go with, the byte count they cover, and where the
// connection is read before each block (the page's last-seen state, or the watcher's flag).
struct BlockTransfer {
    uint8_t command = 0;
    uint32_t size = 0;
    std::function<bool()> connected;
    int attempts = kBlockAttempts;
};

enum class BlocksOutcome {
    Done,          // every block went; the bar shows 100
    OpeningFailed, // nothing but the opening exchange was sent
    DeviceRemoved, // "Device removed!" was shown before `block`
    BlockFailed,   // `block` failed every attempt
};

struct BlocksResult {
    BlocksOutcome outcome = BlocksOutcome::Done;
    uint32_t block = 0; // where it stopped; the block count when done
};

// Blocks of 256 bytes that hold `size` bytes: the last one may be partly filled.
uint32_t BlockCount(uint32_t size);

// The progress position after block `block` of `size` bytes: floor(25600 * block / size), the
// share that lay before the block.
int BlockProgress(uint64_t block, uint32_t size);

// The opening exchange announcing the size (argument 0), then every block of `data`. Bytes
// past the end of `data` in the last block are zeros. When all went, the bar shows 100 and the
// completion text; a block that failed every attempt leaves the not-completed text instead.
BlocksResult WriteBlocks(DeviceLink& link, const BlockTransfer& transfer, std::span<const uint8_t> data,
                         TransferHost& host);

// The blocks that an opening exchange just selected and sized, into `destination`, which must
// hold BlockCount(size) whole blocks. The bar starts again at 0 and ends at 100.
BlocksResult ReadBlocks(DeviceLink& link, const BlockTransfer& transfer, std::span<uint8_t> destination,
                        TransferHost& host);

} // namespace teedesk
