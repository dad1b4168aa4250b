/*
 * Runs the --replay mode. It refuses the serving and fault options, reads and parses the
 * transcript, picks the model and socket name, and plugs one ReplayWatch into the bus folder. The
 * main thread, with SIGINT and SIGTERM blocked, waits up to 50 ms at a time for a stop signal,
 * then polls the watch's state without waiting, until that state leaves Replaying. The exit status
 * is 0 only when the watch ends Finished; a stop signal, any other end state, or an unreadable
 * file gives 1, and misused options give 2.
 */
#include "WatchSimModes.h"

#include "DeviceModel.h"
#include "ReplayWatch.h"
#include "VhidDevice.h"

#include <chrono>
#include <cstdio>
#include <fstream>

namespace teedesk::sim {

namespace {

// How often a replay that runs looks for a stop signal.
constexpr std::chrono::milliseconds kStopCheckPeriod{50};

// The model: as told, else from the recorded identity reply, else from the opened socket's name.
// Nothing after a message.
std::optional<ServedWatch> ReplayedWatch(const WatchSimOptions& options, const Transcript& transcript)
{
    std::string error;
    const std::string opened = transcript.FirstOpenedName();
    if (!options.watchTexts.empty()) {
        std::optional<ServedWatch> served = ParseWatch(options.watchTexts.front(), error);
        if (!served) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return std::nullopt;
        }
        // With --watch MODEL and no NAME, the recorded socket name is reused when it is longer
        // than ".hid" and ends with it. For example, a transcript that opened left.hid, replayed
        // with --watch pin, serves pin as left.hid rather than under the model's default name.
        if (options.watchTexts.front().find(':') == std::string::npos && opened.size() > 4 && opened.ends_with(".hid"))
            served->socketName = opened; // where the host found it, so a --device filter still fits
        return served;
    }
    std::optional<uint16_t> model = transcript.IdentityModel();
    // With no identity reply, the opened name is compared with each model's default socket name,
    // and the first match gives the model.
    for (uint16_t index = 0; !model && index < kModelCount; ++index)
        if (opened == DefaultSocketName(index))
            model = index;
    if (!model) {
        std::fprintf(stderr, "%s does not tell the model (no identity reply): give --watch MODEL\n",
                     options.replayPath.c_str());
        return std::nullopt;
    }
    // A recorded name that is not a .hid name, such as an empty one, falls back to the model's
    // default name.
    return ServedWatch{*model, opened.size() > 4 && opened.ends_with(".hid") ? opened : DefaultSocketName(*model)};
}

} // namespace

int ServeReplay(const WatchSimOptions& options)
{
    // Options a transcript overrides are a usage error, reported before any file is opened.
    if (!options.notForReplay.empty()) {
        std::fprintf(stderr, "%s does not apply to --replay: the transcript gives every answer\n",
                     options.notForReplay.c_str());
        return kExitUsage;
    }
    if (options.watchTexts.size() > 1) {
        std::fprintf(stderr, "--replay serves one watch: give --watch once\n");
        return kExitUsage;
    }

    std::ifstream in(options.replayPath);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", options.replayPath.c_str());
        return kExitFailed;
    }
    std::string error;
    std::optional<Transcript> transcript = Transcript::Parse(in, error);
    if (!transcript) {
        std::fprintf(stderr, "%s: %s\n", options.replayPath.c_str(), error.c_str());
        return kExitFailed;
    }
    const std::optional<ServedWatch> served = ReplayedWatch(options, *transcript);
    // A model that cannot be found is reported as a usage error (2), since --watch MODEL resolves
    // it.
    if (!served)
        return kExitUsage;
    const std::optional<std::filesystem::path> bus = BusFolder(options.bus);
    if (!bus)
        return kExitFailed;

    // The signals are blocked before the watch is plugged, so any thread it starts inherits the
    // mask and only the sigtimedwait below receives them.
    const sigset_t stopSignals = BlockStopSignals();
    // The count is taken before the transcript is moved into the watch.
    const size_t exchanges = transcript->exchangeCount();
    ReplayWatch watch((*bus / served->socketName).string(), served->modelIndex, std::move(*transcript));
    if (!watch.Plug()) {
        std::fprintf(stderr, "cannot create the socket %s%s\n", watch.path().c_str(),
                     VhidDevice::Serving(watch.path()) ? ": another watch serves it" : "");
        return kExitFailed;
    }
    std::printf("%s\t%s\treplaying %zu exchanges\n", std::string(ModelName(served->modelIndex)).c_str(),
                watch.path().c_str(), exchanges);
    std::fflush(stdout);

    // With kStopCheckPeriod at 50 ms, this is {0 s, 50000000 ns}.
    const timespec tick{0, static_cast<long>(std::chrono::nanoseconds(kStopCheckPeriod).count())};
    ReplayWatch::State state = ReplayWatch::State::Replaying;
    while (state == ReplayWatch::State::Replaying) {
        // sigtimedwait returns the signal number when SIGINT or SIGTERM arrives, and -1 when the
        // tick runs out; a stop counts as a failed replay, with the report of what was done so
        // far.
        if (sigtimedwait(&stopSignals, nullptr, &tick) >= 0) {
            std::fprintf(stderr, "replay stopped: %s\n", watch.report().c_str());
            return kExitFailed;
        }
        // No wait here, because sigtimedwait already paced the loop; a stop signal is thus noticed
        // within about 50 ms.
        state = watch.Wait(std::chrono::milliseconds(0));
    }
    if (state != ReplayWatch::State::Finished) {
        std::fprintf(stderr, "replay %s: %s\n", ReplayStateName(state), watch.report().c_str());
        return kExitFailed;
    }
    std::fprintf(stderr, "replay finished: %s\n", watch.report().c_str());
    return kExitOk;
}

} // namespace teedesk::sim
