/*
 * Shared helpers for the round tests: CSV text from simulated sessions, counts of what those
 * sessions hold, CSV reading into a RoundFile, whole-file input and output, and shell commands
 * with their output and exit status.
 */
#include "RoundsTestSupport.h"

#include "RoundReader.h"
#include "SessionLayout.h"
#include "SimulatedWatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace teedesk::test {

std::string SimulatedCsv(uint16_t modelIndex, int count, uint32_t seed)
{
    return Converted(modelIndex, sim::GenerateSessions(seed, count, modelIndex));
}

WrittenCounts CountWritten(const std::vector<std::vector<uint8_t>>& sessions)
{
    WrittenCounts counts;
    for (const std::vector<uint8_t>& bytes : sessions)
        SessionView(bytes).WalkSlots([&](const SessionRecord& record) {
            // Only fixes of mode 2 or higher are counted.
            if (record.type() == RecordType::GpsFix && record.fixMode() >= 2)
                ++counts.fixes;
            if (record.type() == RecordType::Mark)
                ++counts.marks;
            return true;
        });
    return counts;
}

RoundFile ReadOrFail(const std::string& csv)
{
    RoundFile rounds;
    RoundReadError error;
    // This uses EXPECT, not ASSERT: a failed read is reported with its error text, and the test
    // goes on with whatever rounds holds.
    EXPECT_TRUE(ReadRounds(csv, rounds, error)) << error.Text();
    return rounds;
}

void WriteText(const std::string& path, const std::string& text)
{
    // Binary mode writes the text byte for byte, with no newline translation.
    std::ofstream out(path, std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string RunShell(const std::string& command, int* status)
{
    std::string output;
#ifdef _WIN32
    FILE* pipe = ::_popen(command.c_str(), "r");
#else
    FILE* pipe = ::popen(command.c_str(), "r");
#endif
    if (!pipe) {
        if (status)
            *status = -1;
        return output;
    }
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, got);
#ifdef _WIN32
    const int result = ::_pclose(pipe);
    if (status)
        *status = result;
#else
    const int result = ::pclose(pipe);
    if (status)
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
#endif
    return output;
}

} // namespace teedesk::test
