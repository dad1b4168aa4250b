/*
 * Registers two subcommands that write play data CSV files. import-play asks a connected watch for
 * its session count and downloads the sessions through DownloadPlayData into an OutputFile, which
 * writes beside the target and puts the file in place only at commit. With no OUT, the name comes
 * from the local time, and CommitAsNew passes numbered variants of it so an existing file is never
 * overwritten. convert-session reads session dumps from files or standard input and writes them
 * through CsvWriter. A dump above kMaxSessionBytes is left out and reported, and the run exits 1
 * after the file is committed. Each callback only stores a closure in run, so the work runs later
 * with the caller's context.
 */
#include "Commands.h"
#include "CsvFile.h"
#include "CsvSections.h"
#include "CsvWriter.h"
#include "OutputFile.h"
#include "PlayDataDownload.h"
#include "StandardInput.h"
#include "SystemFile.h"
#include "TerminalHost.h"
#include "UtcTime.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace teedesk::cli {

namespace {

// Printed on standard output when the watch reports zero sessions; the run then exits 0 before any
// OutputFile exists, so no file is made.
constexpr const char* kTextNoPlayData = "プレーデータがありません。";

struct ImportOptions {
    std::string outPath;
};

struct ConvertOptions {
    uint16_t modelIndex = 0;
    std::string outPath;
    std::vector<std::string> dumps;
};

// Written only when at least one session is in it; exit 1 all the same.
int ReportLeftOut(OutputFile& file, const std::string& path, bool preset, const std::tm& local,
                  const DownloadSummary& summary, uint32_t count)
{
    // A partial download with no readable session is never committed, so no file takes the name.
    if (summary.sessionsWritten == 0) {
        std::fprintf(stderr, "%s was not written: no session could be read\n", path.c_str());
        return kExitFailed;
    }
    // CommitAsNew overwrites written with the name it actually took, which differs from path when
    // the preset name already exists.
    std::string written = path;
    const bool committed = preset ? file.CommitAsNew([&](unsigned n) { return PresetCsvFileName(local, n); }, written)
                                  : file.Commit();
    if (committed)
        std::fprintf(stderr, "%s holds %u of %u sessions\n", written.c_str(), summary.sessionsWritten, count);
    // The run exits kExitFailed whether or not the commit worked, so a file holding only some
    // sessions never comes with status 0.
    return kExitFailed;
}

// Returns the context's no-link status without a watch, kExitFailed when the count, download or
// commit fails, and kExitOk once the CSV is in place.
int ImportPlay(CliContext& context, const ImportOptions& options)
{
    DeviceLink* link = context.ConnectedLink();
    if (!link)
        return context.noLinkStatus();
    const std::optional<uint32_t> count = CountSessions(*link);
    if (!count) {
        std::fprintf(stderr, "the watch did not answer the session count\n");
        return kExitFailed;
    }
    if (*count == 0) {
        std::printf("%s\n", kTextNoPlayData);
        return kExitOk;
    }
    // The local time after the count, as the page takes it.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    UtcTime::LocalFields(now, local);
    // With no OUT, the name is made from the local time, and the commit must not replace an
    // existing file.
    const bool preset = options.outPath.empty();
    const std::string path = preset ? PresetCsvFileName(local) : options.outPath;

    // Written beside the name and put in place only when it is worth keeping.
    OutputFile file(path, preset);
    DownloadEnvironment environment;
    // The download gets its file only through createFile, so Open's failure message lands in the
    // error string the download passes rather than on stderr.
    environment.createFile = [&file](const std::string&, std::string* error) -> std::unique_ptr<CsvOutput> {
        const int descriptor = file.Open(error);
        if (descriptor < 0)
            return nullptr;
        return std::make_unique<CsvFile>(descriptor, false);
    };
    TerminalHost host;
    DownloadSummary summary;
    const TransferResult result = DownloadPlayData(*link, path, *count, host, environment, &summary);
    if (!result.completed) {
        if (!result.reason.empty())
            std::fprintf(stderr, "%s\n", result.reason.c_str());
        // A failed download is still kept only when writing itself worked and some sessions were
        // merely skipped; otherwise nothing is committed.
        if (!summary.writeFailed && summary.sessionsLeftOut > 0)
            return ReportLeftOut(file, path, preset, local, summary, *count);
        return kExitFailed;
    }
    std::string written = path;
    const bool committed = preset ? file.CommitAsNew([&](unsigned n) { return PresetCsvFileName(local, n); }, written)
                                  : file.Commit();
    if (!committed)
        return kExitFailed;
    if (written != "-") // there standard output holds the CSV file, and only the file
        std::printf("%s\n", written.c_str());
    return kExitOk;
}

// Only a regular file is read: a FIFO would hold the run for ever, a folder has no bytes.
// Nothing when refused (after a message); `tooLarge` when it is no session the watch could send.
bool ReadDump(const std::string& path, const std::string& shown, std::vector<uint8_t>& bytes, bool& tooLarge)
{
    // Cleared first so a true left over in the caller's variable cannot survive a refusal.
    tooLarge = false;
    const int descriptor = SystemFile::OpenToRead(path);
    if (descriptor < 0) {
        // Windows refuses to open a folder at all, where Linux opens it and says what it is.
        const int reason = errno;
        // reason was saved above because this folder check may overwrite errno before the message
        // is printed.
        std::error_code error;
        if (std::filesystem::is_directory(SystemFile::Path(path), error))
            std::fprintf(stderr, "%s: not a session: a folder\n", shown.c_str());
        else
            std::fprintf(stderr, "cannot open %s: %s\n", shown.c_str(), std::strerror(reason));
        return false;
    }
    SystemFile::Facts info;
    const bool known = SystemFile::Describe(descriptor, info);
    // The checks run on the open descriptor, so they apply to the file that is then read, not to
    // whatever the name points at later.
    if (!known || !info.regular) {
        ::close(descriptor);
        std::fprintf(stderr, "%s: not a session: %s\n", shown.c_str(),
                     !known ? std::strerror(errno) : info.folder ? "a folder" : "not a regular file");
        return false;
    }
    // An oversized or negative size is no error: the function returns true with tooLarge set and
    // bytes untouched, so the caller records the dump as left out and goes on.
    if (info.size < 0 || static_cast<uint64_t>(info.size) > kMaxSessionBytes) {
        ::close(descriptor);
        tooLarge = true;
        return true;
    }
    bytes.resize(static_cast<size_t>(info.size));
    size_t done = 0;
    // read may return fewer bytes than asked, so it loops; EINTR retries, while an error or end of
    // file stops the loop early.
    while (done < bytes.size()) {
        const ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    ::close(descriptor);
    // A file that shrank during reading, or a read error, leaves done short of the size and counts
    // as a failure.
    if (done != bytes.size()) {
        std::fprintf(stderr, "cannot read %s\n", shown.c_str());
        return false;
    }
    return true;
}

// Sessions left out (empty) are skipped: their numbers stay free, as in a download.
bool WriteSessions(CsvOutput& output, uint16_t modelIndex, const std::vector<std::optional<std::vector<uint8_t>>>& sessions)
{
    CsvWriter file(output, modelIndex);
    // With dumps A, B (too large) and C, WriteSession is called with indices 0 and 2, so index 1
    // never appears; the loop stops at the first failure.
    bool written = file.ready() && WriteFileStart(file);
    for (size_t k = 0; k < sessions.size() && written; ++k)
        if (sessions[k])
            written = WriteSession(file, static_cast<uint32_t>(k), *sessions[k]);
    // Close stands first so it runs even after a failed write.
    return output.Close() && written;
}

int ConvertSessions(const ConvertOptions& options)
{
    // One slot per dump, so a slot's index stays the dump's position even when the dump is left
    // out.
    std::vector<std::optional<std::vector<uint8_t>>> sessions(options.dumps.size());
    std::vector<std::string> leftOut;
    StandardInput input;
    for (size_t k = 0; k < options.dumps.size(); ++k) {
        const std::string path = input.Resolve(options.dumps[k], kMaxSessionBytes);
        // An empty path from Resolve ends the run, as does a dump that is the output file itself,
        // which IsInput reports.
        if (path.empty() || OutputFile::IsInput(options.outPath, path))
            return kExitFailed;
        std::vector<uint8_t> bytes;
        bool tooLarge = false;
        if (!ReadDump(path, input.Shown(path), bytes, tooLarge))
            return kExitFailed;
        if (tooLarge)
            leftOut.push_back("SESSION" + std::to_string(k + 1) + " (" + options.dumps[k] + ")");
        else
            sessions[k] = std::move(bytes);
    }

    // The output is opened only after every dump was read, so a refused dump leaves no file
    // behind.
    OutputFile file(options.outPath);
    const int descriptor = file.Open();
    if (descriptor < 0)
        return kExitFailed;
    CsvFile output(descriptor, false);
    if (!WriteSessions(output, options.modelIndex, sessions)) {
        std::fprintf(stderr, "cannot write %s: write failed\n", options.outPath.c_str());
        return kExitFailed;
    }
    if (!file.Commit())
        return kExitFailed;
    if (leftOut.empty())
        return kExitOk;
    // As the download does with a byte count no round can have.
    std::string names;
    for (const std::string& name : leftOut)
        names += (names.empty() ? "" : ", ") + name;
    // The file stays committed with the other sessions, yet the run exits kExitFailed.
    std::fprintf(stderr, "%s leaves out %s: more than %u bytes\n", options.outPath.c_str(), names.c_str(),
                 kMaxSessionBytes);
    return kExitFailed;
}

} // namespace

void AddPlayDataCommands(CLI::App& app, CommandRunner& run)
{
    // The options live in shared pointers because CLI11 fills them while parsing, and the closure
    // stored in run reads them after this function has returned.
    auto import = std::make_shared<ImportOptions>();
    CLI::App* importCommand = app.add_subcommand("import-play", "download every play session into a CSV file");
    importCommand->add_option("OUT", import->outPath, "the CSV file (default: YYYYMMDD_hhmmss.csv here)");
    importCommand->callback([&run, import] { run = [import](CliContext& context) { return ImportPlay(context, *import); }; });

    auto convert = std::make_shared<ConvertOptions>();
    CLI::App* convertCommand =
        app.add_subcommand("convert-session", "write the CSV file for session dumps, as the download would");
    AddModelOption(*convertCommand, convert->modelIndex);
    convertCommand->add_option("-o", convert->outPath, "the CSV file to write")->type_name("OUT")->required();
    convertCommand->add_option("DUMP", convert->dumps, "one session's bytes per file (- for standard input); the k-th is SESSIONk")
        ->required();
    convertCommand->callback([&run, convert] { run = [convert](CliContext&) { return ConvertSessions(*convert); }; });
}

} // namespace teedesk::cli
