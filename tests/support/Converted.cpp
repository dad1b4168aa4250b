#include "Converted.h"

#include "CsvSections.h"
#include "CsvWriter.h"
#include "MemoryOutput.h"

#include <gtest/gtest.h>

namespace teedesk::test {

std::string Converted(uint16_t model, const std::vector<std::vector<uint8_t>>& sessions)
{
    MemoryOutput output;
    CsvWriter file(output, model);
    EXPECT_TRUE(file.ready());
    EXPECT_TRUE(WriteFileStart(file));
    for (size_t k = 0; k < sessions.size(); ++k)
        EXPECT_TRUE(WriteSession(file, static_cast<uint32_t>(k), sessions[k]));
    return output.text;
}

} // namespace teedesk::test
