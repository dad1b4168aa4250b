/*
 * Walks a HID report descriptor's items once, keeping the global state that later main items use.
 * Push and Pop save and restore that state on a stack, each Input or Output item adds report size
 * times report count to its total, and the first top-level collection fixes the usage page. Long
 * items are skipped whole, and other tags are ignored.
 */
#include "ReportDescriptor.h"

#include "CommandPacket.h"

#include <vector>

namespace teedesk {

namespace {

constexpr uint8_t kLongItem = 0xFE;
constexpr uint16_t kFirstVendorPage = 0xFF00;

enum ItemType : uint8_t { Main = 0, Global = 1 };
enum MainTag : uint8_t { Input = 0x8, Output = 0x9, Collection = 0xA, EndCollection = 0xC };
enum GlobalTag : uint8_t { UsagePage = 0x0, ReportSize = 0x7, ReportId = 0x8, ReportCount = 0x9, Push = 0xA, Pop = 0xB };

struct Globals {
    uint32_t usagePage = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
};

} // namespace

std::optional<ReportDescriptor> ReportDescriptor::Parse(std::span<const uint8_t> bytes)
{
    ReportDescriptor result;
    Globals globals;
    std::vector<Globals> pushed;
    bool topLevelSeen = false;
    int depth = 0;
    for (size_t at = 0; at < bytes.size();) {
        const uint8_t prefix = bytes[at];
        // A long item is the prefix, a data size byte, a tag byte and that many data bytes: a size
        // byte of 5 advances by 8.
        if (prefix == kLongItem) {
            if (at + 1 >= bytes.size())
                return std::nullopt;
            at += 3 + bytes[at + 1];
            if (at > bytes.size())
                return std::nullopt;
            continue;
        }
        // Size code 3 means four data bytes; the data is little-endian.
        const size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (at + 1 + size > bytes.size())
            return std::nullopt;
        uint32_t data = 0;
        for (size_t i = 0; i < size; ++i)
            data |= static_cast<uint32_t>(bytes[at + 1 + i]) << (8 * i);
        at += 1 + size;

        // Prefix 0x75 gives type 1 (Global) and tag 7 (Report Size).
        const uint8_t type = (prefix >> 2) & 3;
        const uint8_t tag = prefix >> 4;
        if (type == Global) {
            switch (tag) {
            case UsagePage: globals.usagePage = data; break;
            case ReportSize: globals.reportSize = data; break;
            case ReportCount: globals.reportCount = data; break;
            case ReportId: result.reportIds = true; break;
            case Push: pushed.push_back(globals); break;
            case Pop:
                // A Pop with nothing pushed leaves the globals as they are.
                if (!pushed.empty()) {
                    globals = pushed.back();
                    pushed.pop_back();
                }
                break;
            default: break;
            }
        } else if (type == Main) {
            // With report size 8 and report count 268, an item adds 2144 bits.
            const size_t bits = static_cast<size_t>(globals.reportSize) * globals.reportCount;
            switch (tag) {
            case Input: result.inputBits += bits; break;
            case Output: result.outputBits += bits; break;
            case Collection:
                // Only a collection opened at depth 0 counts, and only the first such one.
                if (depth++ == 0 && !topLevelSeen) {
                    topLevelSeen = true;
                    result.usagePage = static_cast<uint16_t>(globals.usagePage);
                }
                break;
            case EndCollection: depth = depth > 0 ? depth - 1 : 0; break;
            default: break;
            }
        }
    }
    return result;
}

bool ReportDescriptor::IsWatchProtocol() const
{
    return usagePage >= kFirstVendorPage && !reportIds && inputBits == kPacketSize * 8 &&
           outputBits == kPacketSize * 8;
}

} // namespace teedesk
