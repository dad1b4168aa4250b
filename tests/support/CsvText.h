#pragma once
// The whole CSV file a download of these sessions writes, made in memory. Header-only and
// without GoogleTest, so the fuzz targets make their seeds with it too.

#include "CsvSections.h"
#include "CsvWriter.h"
#include "MemoryOutput.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace teedesk::test {

// Nothing when the writer refused a part.
inline std::optional<std::string> CsvText(uint16_t model, const std::vector<std::vector<uint8_t>>& sessions)
{
    MemoryOutput output;
    CsvWriter file(output, model);
    if (!file.ready() || !WriteFileStart(file))
        return std::nullopt;
    for (size_t k = 0; k < sessions.size(); ++k)
        if (!WriteSession(file, static_cast<uint32_t>(k), sessions[k]))
            return std::nullopt;
    return output.text;
}

} // namespace teedesk::test
