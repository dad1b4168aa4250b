#pragma once
// What convert-session writes for these sessions: a download of them must write the same.

#include <cstdint>
#include <string>
#include <vector>

namespace teedesk::test {

std::string Converted(uint16_t model, const std::vector<std::vector<uint8_t>>& sessions);

} // namespace teedesk::test
