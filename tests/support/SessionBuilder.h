#pragma once
// Builds session bytes as the watch sends them, field by field, for small fixtures.

#include "ByteOrder.h"
#include "SessionLayout.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace teedesk::test {

inline uint32_t PackTime(int year, int month, int day, int hour, int minute, int second)
{
    return PackedDateTime::Pack(year, month, day, hour, minute, second).word;
}

using Slot = RecordFields;

class SessionBuilder {
public:
    SessionBuilder() : bytes_(SessionHeader::kSize, 0) {}

    // Copies `name` (code page 932 bytes) without a terminator; the zero after it is already there.
    SessionBuilder& GolfCourseName(std::string_view name) { return Put(SessionHeader::kGolfCourseNameOffset, name); }
    SessionBuilder& CourseName(unsigned courseId, std::string_view name)
    {
        return Put(SessionHeader::kCourseNamesOffset + SessionHeader::kCourseNameStride * courseId, name);
    }
    SessionBuilder& Bases(int32_t longitude, int32_t latitude)
    {
        WriteI32Le(bytes_.data() + SessionHeader::kLongitudeBaseOffset, longitude);
        WriteI32Le(bytes_.data() + SessionHeader::kLatitudeBaseOffset, latitude);
        return *this;
    }
    SessionBuilder& GolfCourseId(uint16_t id)
    {
        WriteU16Le(bytes_.data() + SessionHeader::kGolfCourseIdOffset, id);
        return *this;
    }
    SessionBuilder& Put(size_t offset, std::string_view raw)
    {
        if (offset + raw.size() > bytes_.size())
            bytes_.resize(offset + raw.size(), 0);
        std::memcpy(bytes_.data() + offset, raw.data(), raw.size());
        return *this;
    }
    SessionBuilder& Add(const Slot& slot)
    {
        uint8_t record[SessionRecord::kSize];
        slot.EncodeTo(record);
        bytes_.insert(bytes_.end(), record, record + sizeof record);
        return *this;
    }
    // A GPS fix, mode 2, at the given time: filler for slot counts.
    SessionBuilder& AddFix(uint32_t time) { return Add({.time = time, .satellites = 5, .fixMode = 2}); }

    std::vector<uint8_t> Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace teedesk::test
