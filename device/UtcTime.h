#pragma once
// Calendar fields to and from UTC seconds, local fields, and the computer's own offset from UTC,
// where each system spells them differently.

#include <ctime>
#include <optional>

namespace teedesk {

class UtcTime {
public:
    // The seconds of `fields` read as UTC (out-of-range fields carry over, as in mktime).
    static std::time_t Seconds(std::tm fields);
    // False when the system cannot break `seconds` down.
    static bool Fields(std::time_t seconds, std::tm& fields);
    // `seconds` broken down in the computer's own time zone; false when the system cannot.
    static bool LocalFields(std::time_t seconds, std::tm& fields);
    // The computer's offset from UTC, in minutes, at the local time `local` (summer time as the
    // computer's zone has it); nothing when the system cannot place that time.
    static std::optional<int> LocalOffsetMinutes(std::tm local);
};

} // namespace teedesk
