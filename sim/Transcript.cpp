/*
 * Reads a recorded transcript and answers questions about it. Parse goes line by line, skips blank
 * lines, requires the header first, then sorts each line into an Open or Removed event or an
 * exchange whose hex reports FromHex decodes. The first failing line stops parsing with a reason.
 * IdentityModel turns full-size exchanges back into command packets to find the identity reply,
 * and FirstOpenedName takes the file name of the first opened interface.
 */
#include "Transcript.h"

#include "CommandPacket.h"
#include "DeviceModel.h"

#include <nlohmann/json.hpp>

namespace teedesk::sim {

namespace {

// Digits are read two at a time, either case: "0aFF" gives 0x0A (0 << 4 | 10) and then 0xFF. Odd
// length or any non-hex character gives nothing.
std::optional<std::vector<uint8_t>> FromHex(const std::string& text)
{
    // Rejecting odd lengths first keeps text[i + 1] inside the string in the loop below.
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

} // namespace

std::optional<Transcript> Transcript::Parse(std::istream& in, std::string& error)
{
    Transcript transcript;
    std::string text;
    int line = 0;
    bool headerSeen = false;
    while (std::getline(in, text)) {
        ++line;
        if (text.empty())
            continue;
        // Parsing with exceptions off turns a malformed line into a discarded value instead of a
        // throw.
        const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
        if (json.is_discarded() || !json.is_object()) {
            error = "line " + std::to_string(line) + " is not a JSON object";
            return std::nullopt;
        }
        // The header is checked only for the presence of the "teedesk_record" key; its value is
        // not read.
        if (!headerSeen) {
            if (!json.contains("teedesk_record")) {
                error = "not a teedesk record (the first line has no \"teedesk_record\")";
                return std::nullopt;
            }
            headerSeen = true;
            continue;
        }
        TranscriptEntry entry;
        entry.line = line;
        // Event lines are recognised before exchanges, so a line with both "event" and "out"
        // counts as an event.
        if (json.contains("event")) {
            const std::string event = json.value("event", "");
            if (event != "open" && event != "removed") {
                error = "line " + std::to_string(line) + ": unknown event \"" + event + "\"";
                return std::nullopt;
            }
            entry.kind = event == "open" ? TranscriptEntry::Open : TranscriptEntry::Removed;
            entry.path = json.value("path", "");
            transcript.entries.push_back(std::move(entry));
            continue;
        }
        // A missing, non-string or non-hex "out" all end in the same error.
        const auto out = json.contains("out") && json["out"].is_string()
                             ? FromHex(json["out"].get<std::string>())
                             : std::nullopt;
        if (!out || !json.contains("in")) {
            error = "line " + std::to_string(line) + " is neither an event nor an exchange";
            return std::nullopt;
        }
        entry.out = *out;
        // Only a string "in" must be hex; any other value, such as null, records a failed
        // exchange, with its outcome defaulting to "timeout".
        if (json["in"].is_string()) {
            entry.in = FromHex(json["in"].get<std::string>());
            if (!entry.in) {
                error = "line " + std::to_string(line) + ": \"in\" is not hex";
                return std::nullopt;
            }
        } else {
            entry.outcome = json.value("outcome", "timeout");
        }
        transcript.entries.push_back(std::move(entry));
    }
    // Reaching the end without a header means the input was empty or held only blank lines.
    if (!headerSeen) {
        error = "empty record";
        return std::nullopt;
    }
    return transcript;
}

size_t Transcript::exchangeCount() const
{
    // Open and Removed events are left out of the count.
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [](const TranscriptEntry& entry) {
        return entry.kind == TranscriptEntry::Exchange;
    }));
}

std::optional<uint16_t> Transcript::IdentityModel() const
{
    for (const TranscriptEntry& entry : entries) {
        // Only exchanges with a reply, and with both reports exactly kReportSize bytes, can be
        // decoded into packets.
        if (entry.kind != TranscriptEntry::Exchange || !entry.in || entry.out.size() != kReportSize ||
            entry.in->size() != kReportSize)
            continue;
        CommandPacket request{}, reply{};
        ReportToPacket(entry.out.data(), request);
        ReportToPacket(entry.in->data(), reply);
        if (request.commandCode != Command::Identity || !IsAcceptableReply(reply, Command::Identity))
            continue;
        // The model index is little-endian in the first two payload bytes, so 02 00 gives 2. An
        // index not below kModelCount makes the search go on to later exchanges.
        const uint16_t model = static_cast<uint16_t>(reply.payload[0] | reply.payload[1] << 8);
        if (model < kModelCount)
            return model;
    }
    return std::nullopt;
}

std::string Transcript::FirstOpenedName() const
{
    for (const TranscriptEntry& entry : entries)
        if (entry.kind == TranscriptEntry::Open) {
            // "/tmp/bus/watch-pin.hid" gives "watch-pin.hid", and a path without a slash is
            // returned whole. With no Open entry the result is empty.
            const size_t slash = entry.path.rfind('/');
            return slash == std::string::npos ? entry.path : entry.path.substr(slash + 1);
        }
    return {};
}

} // namespace teedesk::sim
