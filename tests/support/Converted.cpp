/*
 * Builds the expected CSV text with CsvText, failing the current test when the writer refuses.
 */
#include "Converted.h"

#include "CsvText.h"

#include <gtest/gtest.h>

namespace teedesk::test {

std::string Converted(uint16_t model, const std::vector<std::vector<uint8_t>>& sessions)
{
    const std::optional<std::string> text = CsvText(model, sessions);
    EXPECT_TRUE(text.has_value()) << "the writer refused the sessions";
    // Empty after a refusal.
    return text.value_or(std::string());
}

} // namespace teedesk::test
