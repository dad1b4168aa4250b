/*
 * Runs the play data import: DownloadPlayData locks the transfer, fills in the default connection
 * check and file creation, and hands over to DownloadLocked. DownloadLocked creates and starts the
 * CSV file, then for each session asks its byte count, reads its blocks into one reused buffer and
 * appends them through WriteSession. Sessions that fail are counted in a DownloadSummary, which
 * LeftOutMessage turns into text; a failed write marks the file as stopping short and is reported
 * ahead of left-out sessions. The preset name helpers build a timestamp name and count a suffix up
 * until the name is free.
 */
#include "PlayDataDownload.h"

#include "BlockTransfer.h"
#include "ConnectionState.h"
#include "CsvFile.h"
#include "CsvSections.h"
#include "CsvWriter.h"
#include "SystemFile.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <span>

namespace teedesk {

namespace {

// Past this many names taken in one second something else is wrong; the last is tried anyway.
constexpr unsigned kMaxPresetNumber = 10000;

// Sizes the buffer to whole blocks, so it can be longer than byteCount; the caller hands on only
// the first byteCount bytes. A failed allocation returns false, so the session is left out and the
// worker does not end.
bool ReadSession(DeviceLink& link, uint32_t byteCount, std::vector<uint8_t>& buffer, TransferHost& host,
                 const std::function<bool()>& deviceConnected)
{
    const size_t bytes = size_t{BlockCount(byteCount)} * kBlockSize;
    try {
        // Smaller sessions reuse the existing capacity without allocating again.
        if (bytes > buffer.capacity()) {
            // Exactly one session: growing the old buffer would copy it and hold both at once.
            buffer = std::vector<uint8_t>();
            buffer.reserve(bytes);
        }
        buffer.resize(bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const BlockTransfer transfer{Command::Session, byteCount, deviceConnected};
    return ReadBlocks(link, transfer, buffer, host).outcome == BlocksOutcome::Done;
}

TransferResult DownloadLocked(DeviceLink& link, const std::string& path, uint32_t sessionCount, TransferHost& host,
                              const DownloadEnvironment& environment, DownloadSummary& summary)
{
    std::string error;
    const std::unique_ptr<CsvOutput> output = environment.createFile(path, &error);
    if (!output) {
        host.ShowMessage(kTextPlayDataCreateFailed, kCaptionError, MessageIcon::Error);
        return {false, "cannot create " + path + ": " + error};
    }

    CsvWriter file(*output, link.model().modelIndex);
    if (!file.ready()) {
        output->Close();
        return {false, "no code page 932 converter: cannot write " + path};
    }
    // A file that can't take its first line ends the worker before any session is read.
    if (!WriteFileStart(file)) {
        output->Close();
        host.ShowMessage(kTextPlayDataWriteFailed, kCaptionError, MessageIcon::Error);
        return {false, "cannot write " + path};
    }

    std::vector<uint8_t> buffer;
    for (uint32_t index = 0; index < sessionCount; ++index) {
        host.ReportRound(index, sessionCount);
        const std::optional<uint32_t> byteCount = link.OpeningExchange(Command::Session, index, 0);
        // A missing byte count while the watch still reads as connected leaves out only this
        // session, and the loop goes on.
        if (!byteCount && !environment.deviceConnected()) {
            // The watch is gone: every session left would fail the same way, one by one.
            summary.LeaveOut(index, sessionCount - index);
            break;
        }
        // The short circuit keeps a count above kMaxSessionBytes from being allocated or read at
        // all.
        const bool read = byteCount && *byteCount <= kMaxSessionBytes &&
                          ReadSession(link, *byteCount, buffer, host, environment.deviceConnected);
        // The span holds exactly byteCount bytes, not the block-rounded buffer, so the writers
        // never see the trailing block bytes.
        if (read && WriteSession(file, index, std::span<const uint8_t>(buffer.data(), *byteCount))) {
            ++summary.sessionsWritten;
            continue;
        }
        summary.LeaveOut(index);
        // Only a failure after a good read lies with the file; WriteSession closes the file then,
        // so later writes fail as well.
        if (read)
            summary.writeFailed = true;
    }

    // A failing close also marks the file as stopping short.
    if (!output->Close())
        summary.writeFailed = true;
    if (summary.writeFailed) {
        host.SetProgressText(kTextNotCompleted);
        host.ShowMessage(kTextPlayDataWriteFailed, kCaptionError, MessageIcon::Error);
        return {false, path + " could not be written completely; it stops short"};
    }
    // Left-out sessions alone end here with their message and a default-constructed result.
    if (summary.sessionsLeftOut > 0) {
        host.SetProgressText(kTextNotCompleted);
        host.ShowMessage(LeftOutMessage(summary, sessionCount), kCaptionError, MessageIcon::Error);
        return {};
    }
    host.SetProgressText(kTextCompleted);
    return {true, {}};
}

} // namespace

std::optional<uint32_t> CountSessions(DeviceLink& link) { return link.OpeningExchange(Command::SessionCount, 0, 0); }

// tm_year counts from 1900 and tm_mon from 0, hence the additions; number 1 adds no suffix, number
// 3 puts "_3" before ".csv".
std::string PresetCsvFileName(const std::tm& localTime, unsigned number)
{
    char name[80];
    std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d", localTime.tm_year + 1900, localTime.tm_mon + 1,
                  localTime.tm_mday, localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
    std::string text = name;
    if (number > 1)
        text += "_" + std::to_string(number);
    return text + ".csv";
}

std::string FreePresetCsvFileName(const std::string& folder, const std::tm& localTime)
{
    // An empty folder checks the bare name.
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    // Counts up from 1, the name without suffix, checking each name against the file system.
    for (unsigned number = 1;; ++number) {
        const std::string name = PresetCsvFileName(localTime, number);
        if (SystemFile::NameIsFree(prefix + name))
            return name;
        if (number == kMaxPresetNumber)
            return name; // whoever creates it refuses to replace it
    }
}

// The count is added in full while the list stops at kListedLeftOut: LeaveOut(5, 30) on an empty
// summary adds 30 and lists 5 to 24.
void DownloadSummary::LeaveOut(uint32_t first, uint32_t count)
{
    sessionsLeftOut += count;
    for (uint32_t k = 0; k < count && firstLeftOut.size() < kListedLeftOut; ++k)
        firstLeftOut.push_back(first + k);
}

std::string LeftOutMessage(const DownloadSummary& summary, uint32_t sessionCount)
{
    std::string text = "Failed to import " + std::to_string(summary.sessionsLeftOut) + " of " +
                       std::to_string(sessionCount) + " sessions (session ";
    // Indices print one higher to match the session lines; widening to 64 bits lets index
    // 4294967295 print as 4294967296 instead of wrapping to 0.
    for (size_t k = 0; k < summary.firstLeftOut.size(); ++k)
        text += (k == 0 ? "" : ", ") + std::to_string(uint64_t{summary.firstLeftOut[k]} + 1);
    // ", ..." marks left-out sessions beyond the listed ones.
    if (summary.sessionsLeftOut > summary.firstLeftOut.size())
        text += ", ...";
    return text + ")";
}

TransferResult DownloadPlayData(DeviceLink& link, const std::string& path, uint32_t sessionCount, TransferHost& host)
{
    return DownloadPlayData(link, path, sessionCount, host, {}, nullptr);
}

TransferResult DownloadPlayData(DeviceLink& link, const std::string& path, uint32_t sessionCount, TransferHost& host,
                                const DownloadEnvironment& environment, DownloadSummary* summary)
{
    // LockTransfer and UnlockTransfer bracket the whole worker, file creation included.
    host.LockTransfer();
    DownloadEnvironment effective = environment;
    // The default reads the process-wide flag anew on every call.
    if (!effective.deviceConnected)
        effective.deviceConnected = [] { return g_bDeviceConnected != 0; };
    if (!effective.createFile)
        effective.createFile = [](const std::string& target, std::string* error) -> std::unique_ptr<CsvOutput> {
            return CsvFile::Create(target, error);
        };
    // Without a caller's summary the worker still needs one; this local one is then discarded.
    DownloadSummary local;
    const TransferResult result = DownloadLocked(link, path, sessionCount, host, effective, summary ? *summary : local);
    host.UnlockTransfer();
    return result;
}

} // namespace teedesk
