#pragma once
// What every command of teedesk-cli shares: the global options, the chosen HID backend and,
// for device commands, the link and the connection watcher.

#include "BackendStack.h"
#include "DeviceLink.h"
#include "HidBackend.h"

#include <memory>
#include <optional>
#include <string>

namespace teedesk::cli {

enum ExitStatus {
    kExitOk = 0,
    kExitFailed = 1,
    kExitUsage = 2,
    kExitNoWatch = 3,
};

// --wait takes at most this many seconds: a day is long enough for any script.
inline constexpr double kMaxWaitSeconds = 86400;

struct GlobalOptions {
    std::string hidDirectory;
    std::string simulateModel;
    std::string devicePath;
    double waitSeconds = 5.0;
    std::string recordPath;
};

class CliContext {
public:
    explicit CliContext(GlobalOptions options);
    ~CliContext();

    const GlobalOptions& options() const { return options_; }

    // The backend the options choose; created on first use. Null after a message on stderr.
    HidBackend* backend();

    // Starts the link and the connection watcher and waits up to --wait for a watch.
    // Null (after a message) when none counted as connected in time.
    DeviceLink* ConnectedLink();
    // The exit status after a null from ConnectedLink or backend: no watch, or a failure
    // before any watch was looked for (the record file, the simulated watch).
    int noLinkStatus() const { return noLinkStatus_; }
    // False, after a message, when --record's file stopped short.
    bool RecordWritten() const;

private:
    // The backend the options choose, or nothing after a message.
    std::optional<BackendStack> CreateBackend();

    struct Devices;
    GlobalOptions options_;
    std::unique_ptr<Devices> devices_;
    int noLinkStatus_ = kExitNoWatch;
};

// Prints a message the window program shows in a box: one line on stderr, line feeds as spaces.
void PrintMessage(const std::string& text);

} // namespace teedesk::cli
