/*
 * Holds the club and lie name tables with their bounded lookups, encodes a RecordFields into a
 * record slot, and reads zero-ended names from a session header.
 */
#include "SessionLayout.h"

#include <cstring>

namespace teedesk {

// Indexed by the six club bits of the shot flags; indices 23 to 63 have no entry and read as
// kNoName.
const std::array<const char*, 23> kClubNames = {
    "1W", "3W", "5W", "7W", "9W", "2U", "3U", "4U", "5U", "6U", "3I", "4I",
    "5I", "6I", "7I", "8I", "9I", "PW", "AW", "SW", "LW", "PT", "-",
};

const std::array<const char*, 3> kLieNames = {"-", "Fairway", "Rough"};

std::string_view ClubName(unsigned clubIndex)
{
    return clubIndex < kClubNames.size() ? kClubNames[clubIndex] : kNoName;
}

std::string_view LieName(unsigned lieCode)
{
    return lieCode < kLieNames.size() ? kLieNames[lieCode] : kNoName;
}

void RecordFields::EncodeTo(uint8_t* slot) const
{
    // Zeroing first leaves byte 11 and every bit no field sets at 0; fields are ORed in unmasked,
    // so each must fit its bit width.
    std::memset(slot, 0, SessionRecord::kSize);
    WriteU32Le(slot + SessionRecord::kTimeOffset, time);
    WriteU16Le(slot + SessionRecord::kLongitudeOffset, static_cast<uint16_t>(longitudeOffset));
    WriteU16Le(slot + SessionRecord::kLatitudeOffset, static_cast<uint16_t>(latitudeOffset));
    slot[SessionRecord::kAdditionalNumberOffset] = additionalNumber;
    slot[SessionRecord::kShotFlagsOffset] = static_cast<uint8_t>(club << 2 | (putt ? 0x02 : 0));
    slot[SessionRecord::kLieOffset] = lie;
    slot[SessionRecord::kFixOffset] = static_cast<uint8_t>(satellites | fixType << 4 | fixMode << 6);
    slot[SessionRecord::kCourseIdOffset] = courseId;
    slot[SessionRecord::kHoleOffset] = hole;
    slot[SessionRecord::kTypeOffset] = static_cast<uint8_t>(type);
}

std::string_view SessionHeader::NameAt(size_t offset) const
{
    if (!bytes_ || offset >= kSize)
        return {};
    const uint8_t* start = bytes_ + offset;
    // The search stops at the header's end: at offset 254 with no zero byte the name is 18 bytes
    // long, and CourseName(7) starts at 294, past kSize, so it is empty.
    const void* zero = std::memchr(start, 0, kSize - offset);
    const size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - start) : kSize - offset;
    return {reinterpret_cast<const char*>(start), length};
}

} // namespace teedesk
