#pragma once
// Small rounds and the CSV text the writers make of them, for the download tests to compare
// a written file with.

#include "CsvOutput.h"
#include "CsvSections.h"
#include "CsvWriter.h"
#include "MemoryOutput.h"
#include "SessionBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace teedesk::test {

// A round named `name` with `fixes` + 1 GPS fixes, one a second.
inline std::vector<uint8_t> SmallRound(const char* name, int fixes)
{
    SessionBuilder round;
    round.GolfCourseName(name).Bases(83820000, 21394800);
    for (int second = 0; second <= fixes; ++second)
        round.AddFix(PackTime(2016, 5, 12, 9, 0, second));
    return round.Bytes();
}

// The lines of session `index` as the download writes them for `model`.
inline std::string SessionCsv(uint16_t model, uint32_t index, const std::vector<uint8_t>& session)
{
    MemoryOutput output;
    CsvWriter file(output, model);
    WriteSession(file, index, session);
    return output.text;
}

// The byte-order mark and the model's tag line.
inline std::string FileStart(uint16_t model)
{
    MemoryOutput output;
    CsvWriter file(output, model);
    WriteFileStart(file);
    return output.text;
}

} // namespace teedesk::test
