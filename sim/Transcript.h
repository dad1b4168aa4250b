#pragma once
// A transcript recorded with teedesk-cli --record: JSON lines, the record header first, then
// the interfaces opened and removed and every exchange with its output and input report.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace teedesk::sim {

struct TranscriptEntry {
    enum Kind { Open, Removed, Exchange } kind = Exchange;
    int line = 0;                            // in the file, from 1
    std::string path;                        // Open and Removed
    std::vector<uint8_t> out;                // Exchange: the output report
    std::optional<std::vector<uint8_t>> in;  // the input report; nothing after a time-out or failure
    std::string outcome;                     // "timeout", "read-failed", ... when `in` is empty
};

struct Transcript {
    std::vector<TranscriptEntry> entries;

    // JSON lines: the record header first, then event and exchange lines. Nothing, with the
    // reason in `error`, when the text is not such a record.
    static std::optional<Transcript> Parse(std::istream& in, std::string& error);

    size_t exchangeCount() const;
    // The model whose record the watch sent in its identity reply, if the recording has one.
    std::optional<uint16_t> IdentityModel() const;
    // The socket name of the first interface the host opened ("watch-bandA.hid"), if any.
    std::string FirstOpenedName() const;
};

} // namespace teedesk::sim
