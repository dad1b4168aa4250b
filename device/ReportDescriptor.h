#pragma once
// What a HID report descriptor says about an interface's reports: enough to tell the watch's
// protocol interface (vendor page, one 268-byte report each way, no report ids) from the other
// interfaces a device with the same USB ids may have, such as a keyboard.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace teedesk {

struct ReportDescriptor {
    uint16_t usagePage = 0; // of the first top-level collection
    size_t inputBits = 0;   // summed over every input item
    size_t outputBits = 0;
    bool reportIds = false;

    // Nothing when an item runs past the end.
    static std::optional<ReportDescriptor> Parse(std::span<const uint8_t> bytes);
    bool IsWatchProtocol() const;
};

} // namespace teedesk
