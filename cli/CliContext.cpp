/*
 * Builds the HID backend and the device session on first use and waits for a watch for the CLI
 * commands. backend() gets a backend stack from CreateBackend, wraps it in a RecordingBackend
 * under --record, and hands it to a DeviceSession kept in Devices. ConnectedLink calls backend()
 * first, starts the session once, then polls the shared connected flag until --wait runs out.
 * noLinkStatus_ tells callers which exit status a null from either method stands for, and
 * RecordWritten says whether the recorder kept up.
 */
#include "CliContext.h"

#include "BackendChoice.h"
#include "ConnectionState.h"
#include "ConnectionTrouble.h"
#include "DeviceSession.h"
#include "PermissionHint.h"
#include "RecordingBackend.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <sys/stat.h>

namespace teedesk::cli {

// Kept behind a pointer so the header needs no session or recorder types; recorder points at the
// RecordingBackend moved into the session's stack as its wrapper.
struct CliContext::Devices {
    std::unique_ptr<DeviceSession> session;
    RecordingBackend* recorder = nullptr; // the session's wrapper with --record
    // Set once ConnectedLink has started the session, so later calls return the link without
    // starting it a second time.
    bool started = false;
};

CliContext::CliContext(GlobalOptions options) : options_(std::move(options)), devices_(std::make_unique<Devices>()) {}

CliContext::~CliContext() = default;

HidBackend* CliContext::backend()
{
    if (devices_->session)
        return &devices_->session->backend();
    // Every early return below leaves kExitFailed, so a null here reads as a failure; only once
    // the session is built does the status go back to kExitNoWatch.
    noLinkStatus_ = kExitFailed; // until the backend stands
    std::optional<BackendStack> stack = CreateBackend();
    if (!stack)
        return nullptr;
    if (!options_.recordPath.empty()) {
        // Cleared first so a failure that sets no errno prints "write failed" rather than a stale
        // error.
        errno = 0;
        std::unique_ptr<RecordingBackend> recorder = RecordingBackend::Create(*stack->backend, options_.recordPath);
        if (!recorder) {
            std::fprintf(stderr, "cannot write the record file %s: %s\n", options_.recordPath.c_str(),
                         errno != 0 ? std::strerror(errno) : "write failed");
            return nullptr;
        }
        // The raw pointer stays valid because the recorder is moved into the stack that the
        // session then owns.
        devices_->recorder = recorder.get();
        stack->wrapper = std::move(recorder);
    }
    DeviceSessionSettings settings;
    settings.devicePath = options_.devicePath;
    devices_->session = std::make_unique<DeviceSession>(std::move(*stack), settings);
    noLinkStatus_ = kExitNoWatch;
    return &devices_->session->backend();
}

std::optional<BackendStack> CliContext::CreateBackend()
{
    BackendChoice choice;
    if (!options_.simulateModel.empty()) {
        choice.simulatedModel = ParseModel(options_.simulateModel);
        if (!choice.simulatedModel) {
            std::fprintf(stderr, "unknown model '%s' for --simulate (pin, bandF, bandA, 0, 1, 2)\n",
                         options_.simulateModel.c_str());
            return std::nullopt;
        }
    } else if (!options_.hidDirectory.empty()) {
        // A bus folder that is not there would look like a bus without watches.
        struct stat info {};
        // When stat fails, its errno names the trouble; an existing path that is no folder gets
        // its own message.
        const bool found = ::stat(options_.hidDirectory.c_str(), &info) == 0;
        if (!found || !S_ISDIR(info.st_mode)) {
            std::fprintf(stderr, "--hid-dir %s: %s\n", options_.hidDirectory.c_str(),
                         found ? "not a folder" : std::strerror(errno));
            return std::nullopt;
        }
        choice.hidDirectory = options_.hidDirectory;
    }
    std::string problem;
    std::optional<BackendStack> stack = ChooseBackend(choice, problem);
    if (!stack)
        std::fprintf(stderr, "%s\n", problem.c_str());
    return stack;
}

DeviceLink* CliContext::ConnectedLink()
{
    if (devices_->started)
        return &devices_->session->link();
    HidBackend* hid = backend();
    if (!hid)
        return nullptr;

    // A notice problem is only reported; the connection attempt still goes on.
    if (const std::string problem = hid->noticeProblem(); !problem.empty())
        PrintMessage(problem);
    // Removals are handled on the backend's notice thread: everything they touch is guarded.
    devices_->session->Start(RunAtOnce);
    devices_->started = true;
    DeviceLink& link = devices_->session->link();

    // --wait is a double number of seconds turned into the clock's own duration, e.g. 2.5 gives a
    // deadline 2.5 seconds from now.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(options_.waitSeconds));
    bool hinted = false;
    // Polls the shared connected flag every 20 ms until a watch counts as connected or the
    // deadline passes.
    while (g_bDeviceConnected == 0) {
        // Permission advice is printed at most once per wait, the first time the link's last open
        // was refused.
        if (!hinted && link.lastOpenError() == HidOpenError::AccessDenied) {
            // Where the system has no such advice the time-out below still names the trouble.
            if (const std::string hint = PermissionHint(link.lastOpenFailurePath()); !hint.empty())
                PrintMessage(hint);
            hinted = true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // A watch that is there but refused says why, naming its path.
            const std::string trouble = ConnectionTrouble(link);
            std::fprintf(stderr, "no watch connected within %g seconds%s%s\n", options_.waitSeconds,
                         trouble.empty() ? "" : ": ", trouble.c_str());
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return &link;
}

bool CliContext::RecordWritten() const
{
    // Without --record there is nothing to check, so the result is true.
    if (!devices_->recorder || devices_->recorder->ok())
        return true;
    std::fprintf(stderr, "cannot write the record file %s: it stops short\n", options_.recordPath.c_str());
    return false;
}

// Carriage returns and line feeds become spaces so a message stays on one line, e.g. "cannot
// open\nretry" prints as "cannot open retry".
void PrintMessage(const std::string& text)
{
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr); // a Windows console's standard error is buffered
}

} // namespace teedesk::cli
