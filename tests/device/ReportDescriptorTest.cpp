/*
 * Feeds ReportDescriptor::Parse HID report descriptors, some well formed and some cut short, then
 * checks whether a value comes back and what IsWatchProtocol says of it. The cases expected to be
 * the watch protocol all use the Vendor layout with a count of 268 and no report id: alone, behind
 * a long item, or with a push and pop around a changed size. Changing the count, adding a report
 * id or using the generic desktop page makes it false, and an empty descriptor parses but is not
 * the protocol.
 */
#include "ReportDescriptor.h"

#include <gtest/gtest.h>

#include <vector>

using namespace teedesk;

namespace {

struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool parses;
    bool watchProtocol;
};

// Vendor page 0xFF00, 8-bit fields; `count` fields in and out, an optional report id.
std::vector<uint8_t> Vendor(uint8_t countLow, uint8_t countHigh, bool reportId = false)
{
    std::vector<uint8_t> bytes = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};
    if (reportId)
        bytes.insert(bytes.end(), {0x85, 0x01});
    // Report Size 8 and a two-byte little-endian Report Count: 0x0C, 0x01 gives 0x010C, so 268
    // fields, used by both the Input and the Output item before End Collection.
    bytes.insert(bytes.end(), {0x75, 0x08, 0x96, countLow, countHigh, 0x81, 0x02, 0x91, 0x02, 0xC0});
    return bytes;
}

} // namespace

TEST(ReportDescriptor, TellsTheWatchProtocolInterface)
{
    // A long item holding two data bytes, which the parser must skip by its stated size to reach
    // the vendor items.
    std::vector<uint8_t> longItemFirst = {0xFE, 0x02, 0x10, 0xAA, 0xBB};
    const std::vector<uint8_t> vendor = Vendor(0x0C, 0x01);
    longItemFirst.insert(longItemFirst.end(), vendor.begin(), vendor.end());
    // Push, then a 1-bit size that Pop takes back before the reports.
    std::vector<uint8_t> pushPop = {0x06, 0x00, 0xFF, 0xA1, 0x01, 0x75, 0x08, 0x96, 0x0C, 0x01,
                                    0xA4, 0x75, 0x01, 0xB4, 0x81, 0x02, 0x91, 0x02, 0xC0};

    const std::vector<Case> cases = {
        {"vendor page, 268 bytes each way", Vendor(0x0C, 0x01), true, true},
        {"a long item before it", longItemFirst, true, true},
        {"global state pushed and popped", pushPop, true, true},
        {"267 bytes", Vendor(0x0B, 0x01), true, false},
        {"with a report id", Vendor(0x0C, 0x01, true), true, false},
        {"generic desktop page",
         {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x75, 0x08, 0x96, 0x0C, 0x01, 0x81, 0x02, 0x91, 0x02, 0xC0}, true,
         false},
        {"cut inside an item", {0x06, 0x00}, false, false},
        {"long item past the end", {0xFE, 0x09, 0x10}, false, false},
        {"empty", {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = ReportDescriptor::Parse(c.bytes);
        ASSERT_EQ(parsed.has_value(), c.parses);
        if (parsed) {
            EXPECT_EQ(parsed->IsWatchProtocol(), c.watchProtocol);
        }
    }
}
