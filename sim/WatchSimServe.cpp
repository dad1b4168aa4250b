/*
 * Runs the --watch mode. It first builds what every watch shares (reply delay, faults, versions,
 * session files), then turns each --watch text into a model and a unique socket name, and finds
 * the bus folder unless a gadget is used. Each watch gets a copy of the shared options, with its
 * own model, generated rounds when no session file was given, and a store folder if asked, and is
 * then plugged in; the first failure ends the program. The main thread then sleeps in sigwait
 * until SIGINT or SIGTERM, and destroying the watches unplugs them.
 */
#include "WatchSimModes.h"

#include "DeviceModel.h"
#include "GadgetDevice.h"
#include "VhidDevice.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace teedesk::sim {

namespace {

// Reads the whole file as raw bytes; an empty file gives an empty session, not a failure, and only
// an open or read error gives nothing.
std::optional<std::vector<uint8_t>> ReadSessionFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// What every watch served holds and does; nothing after a message, with the exit status.
std::optional<WatchOptions> CommonOptions(const WatchSimOptions& options, int& status)
{
    WatchOptions common;
    common.replyDelay = std::chrono::milliseconds(options.delayMs);
    common.faults = options.faults;
    // Both versions are checked before any session file is read, so a bad version is reported as a
    // usage error even when a file is also missing.
    if (!ParseVersion(options.firmwareVersion, common.firmwareMajor, common.firmwareMinor, common.firmwareThird) ||
        !ParseVersion(options.bluetoothVersion, common.bluetoothMajor, common.bluetoothMinor,
                      common.bluetoothThird)) {
        std::fprintf(stderr, "a version is written MAJOR.MINOR or MAJOR.MINOR.THIRD, each 0 to 255\n");
        status = kExitUsage;
        return std::nullopt;
    }
    // Every file is read up front and in the order given, and every watch receives the same
    // sessions.
    for (const std::string& path : options.sessionFiles) {
        std::optional<std::vector<uint8_t>> bytes = ReadSessionFile(path);
        if (!bytes) {
            std::fprintf(stderr, "cannot read session file %s\n", path.c_str());
            status = kExitFailed;
            return std::nullopt;
        }
        common.sessions.push_back(std::move(*bytes));
    }
    return common;
}

// Each --watch, its socket name unique; nothing after a message.
std::optional<std::vector<ServedWatch>> ServedWatches(const std::vector<std::string>& watchTexts)
{
    std::vector<ServedWatch> served;
    for (const std::string& text : watchTexts) {
        std::string error;
        std::optional<ServedWatch> watch = ParseWatch(text, error);
        if (!watch) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return std::nullopt;
        }
        // Duplicate names are found after the .hid suffix is added. So "--watch pin --watch pin"
        // fails, and so does "pin:a" next to "bandF:a.hid".
        for (const ServedWatch& other : served)
            if (other.socketName == watch->socketName) {
                std::fprintf(stderr, "two watches named %s; give one a NAME\n", watch->socketName.c_str());
                return std::nullopt;
            }
        served.push_back(*watch);
    }
    return served;
}

// The watch of `entry`, plugged in, or null after a message.
std::unique_ptr<SimulatedWatch> PluggedWatch(const WatchSimOptions& options, const WatchOptions& common,
                                             const ServedWatch& entry, bool several,
                                             const std::filesystem::path& bus)
{
    WatchOptions watchOptions = common;
    watchOptions.modelIndex = entry.modelIndex;
    // Without session files, each watch generates its rounds from the same seed and count, so two
    // watches of one model hold the same rounds.
    if (common.sessions.empty() && options.sessionFiles.empty())
        watchOptions.sessions = GenerateSessions(options.seed, options.sessionCount, entry.modelIndex);
    if (!options.store.empty()) {
        std::filesystem::path folder = options.store;
        // ParseWatch guarantees the .hid suffix, so this removes exactly it: left.hid is stored in
        // DIR/left; a single watch stores in DIR itself.
        if (several)
            folder /= entry.socketName.substr(0, entry.socketName.size() - 4);
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (!std::filesystem::is_directory(folder)) {
            std::fprintf(stderr, "cannot use %s as the store folder\n", folder.c_str());
            return nullptr;
        }
        watchOptions.storeDirectory = folder.string();
    }
    // Counted before watchOptions is moved into the watch.
    const size_t sessions = watchOptions.sessions.size();
    const bool onBus = options.gadget.empty();
    // With a gadget, `bus` is an empty path and is not used; the watch is given a GadgetDevice on
    // the device file and the optional UDC file and controller.
    auto watch = onBus ? std::make_unique<SimulatedWatch>((bus / entry.socketName).string(), std::move(watchOptions))
                       : std::make_unique<SimulatedWatch>(
                             std::make_unique<GadgetDevice>(options.gadget, options.udcFile, options.udcName),
                             std::move(watchOptions));
    if (!watch->Plug()) {
        if (onBus)
            std::fprintf(stderr, "cannot create the socket %s%s\n", watch->path().c_str(),
                         VhidDevice::Serving(watch->path()) ? ": another watch serves it" : "");
        else
            std::fprintf(stderr, "cannot plug in %s\n", watch->path().c_str());
        return nullptr;
    }
    // One tab-separated line per watch; ServeWatches flushes them only after every watch has been
    // plugged.
    std::printf("%s\t%s\t%zu sessions\n", std::string(ModelName(entry.modelIndex)).c_str(), watch->path().c_str(),
                sessions);
    return watch;
}

} // namespace

int ServeWatches(const WatchSimOptions& options)
{
    if (options.watchTexts.empty()) {
        std::fprintf(stderr, "--watch is required (or --replay FILE)\n");
        return kExitUsage;
    }
    int status = kExitOk;
    const std::optional<WatchOptions> common = CommonOptions(options, status);
    if (!common)
        return status;
    const std::optional<std::vector<ServedWatch>> served = ServedWatches(options.watchTexts);
    if (!served)
        return kExitUsage;
    std::filesystem::path bus;
    if (options.gadget.empty()) {
        std::optional<std::filesystem::path> folder = BusFolder(options.bus);
        if (!folder)
            return kExitFailed;
        bus = std::move(*folder);
    }

    // Blocked before any watch is plugged, so the watches' threads inherit the mask and only the
    // sigwait below receives the stop signals.
    const sigset_t stopSignals = BlockStopSignals();
    std::vector<std::unique_ptr<SimulatedWatch>> watches;
    for (const ServedWatch& entry : *served) {
        // A failure returns at once; the watches already plugged are destroyed as the vector goes
        // out of scope.
        std::unique_ptr<SimulatedWatch> watch = PluggedWatch(options, *common, entry, served->size() > 1, bus);
        if (!watch)
            return kExitFailed;
        watches.push_back(std::move(watch));
    }
    // The flush lets a program that reads stdout see every watch's line while this one sits in
    // sigwait.
    std::fflush(stdout);

    int signal = 0;
    // sigwait returns 0 once SIGINT or SIGTERM is taken, and a nonzero error otherwise, in which
    // case it is called again.
    while (sigwait(&stopSignals, &signal) != 0) {
    }
    watches.clear(); // unplugs: the sockets are removed
    return kExitOk;
}

} // namespace teedesk::sim
