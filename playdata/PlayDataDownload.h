#pragma once
// The play data import: count the sessions, preset the file name, and the worker that reads
// every session block by block and appends it to the CSV file.

#include "CsvOutput.h"
#include "DeviceLink.h"
#include "TransferHost.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace teedesk {

// A round is a few hundred kilobytes; a larger count is taken for a fault of the watch
// and the session is left out like one that could not be read.
constexpr uint32_t kMaxSessionBytes = 16u * 1024 * 1024;

// Command 4: the number of sessions on the watch, or nothing when the exchange failed.
std::optional<uint32_t> CountSessions(DeviceLink& link);

// "YYYYMMDD_hhmmss.csv" from a local time; from the second one on (`number` 2, 3, ...)
// "YYYYMMDD_hhmmss_2.csv" and so on, for when the earlier names are taken.
std::string PresetCsvFileName(const std::tm& localTime, unsigned number = 1);

// The first preset name that names nothing yet in `folder`, so that a preset never replaces
// a file. Whoever creates the file must still refuse to replace one that appeared since.
std::string FreePresetCsvFileName(const std::string& folder, const std::tm& localTime);

// Failure texts of the import, in the style of the other transfer errors (caption "Error").
inline constexpr const char* kTextPlayDataCreateFailed = "Failed to create play data file";
inline constexpr const char* kTextPlayDataWriteFailed = "Failed to write play data file";

// What the worker takes from the process and the file system: where it reads the connection,
// and how it creates the file. An empty member takes its default.
struct DownloadEnvironment {
    // Read before every block; by default the process-wide g_bDeviceConnected, which the
    // connection watcher keeps, not the page's cached copy.
    std::function<bool()> deviceConnected;
    // Creates (truncates) the file; null with a reason when it can't. By default a CsvFile.
    std::function<std::unique_ptr<CsvOutput>(const std::string& path, std::string* error)> createFile;
};

// How the download went, beyond what the window shows.
struct DownloadSummary {
    // Only the first few left-out indices are kept: a watch may claim billions of sessions.
    static constexpr size_t kListedLeftOut = 20;

    uint32_t sessionsWritten = 0;
    uint32_t sessionsLeftOut = 0;            // sessions not read or not written
    std::vector<uint32_t> firstLeftOut;      // the indices of the first kListedLeftOut of them
    bool writeFailed = false;                // a write failed: the file stops short

    // Sessions first, first + 1, ..., first + count - 1.
    void LeaveOut(uint32_t first, uint32_t count = 1);
};

// "Failed to import 2 of 3 sessions (session 2, 3)": the numbers are the session lines' ones.
std::string LeftOutMessage(const DownloadSummary& summary, uint32_t sessionCount);

// The worker. Completed when it showed the completion text: every session is in the file.
// Otherwise it showed why (a message, and a progress text other than the completion text),
// or, when the file could not be created or started, it ended before any session.
TransferResult DownloadPlayData(DeviceLink& link, const std::string& path, uint32_t sessionCount, TransferHost& host);
TransferResult DownloadPlayData(DeviceLink& link, const std::string& path, uint32_t sessionCount, TransferHost& host,
                                const DownloadEnvironment& environment, DownloadSummary* summary);

} // namespace teedesk
