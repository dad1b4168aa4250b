#pragma once
// teedesk-watchsim's command line: the value of every option, and the checks that need no file
// and no bus. What is read or created is checked by the run mode that reads or creates it.

#include "SimulatedWatch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace teedesk::sim {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct WatchSimOptions {
    std::string bus;
    std::string gadget, udcFile, udcName;
    std::vector<std::string> watchTexts;
    std::string store;
    int delayMs = 0;
    int sessionCount = 3;
    uint32_t seed = 1;
    std::vector<std::string> sessionFiles;
    std::string firmwareVersion = "1.5.0";
    std::string bluetoothVersion = "2.1.3";
    Faults faults; // with the blocks of the options given and --late-by
    bool replay = false; // --replay given, with `replayPath`
    std::string replayPath;
    std::string notForReplay; // the first option given that a replay has no use for
};

// The exit status when the program ends with the command line (help, version, a usage error
// after its message); nothing when `options` are to be run.
std::optional<int> ParseWatchSimOptions(int argc, char** argv, WatchSimOptions& options);

struct ServedWatch {
    uint16_t modelIndex;
    std::string socketName;
};

// MODEL[:NAME]; NAME gets ".hid" when it lacks it, as the bus ignores other names.
std::optional<ServedWatch> ParseWatch(const std::string& text, std::string& error);

// MAJOR.MINOR[.THIRD], each 0 to 255.
bool ParseVersion(const std::string& text, uint8_t& major, uint8_t& minor, uint8_t& third);

} // namespace teedesk::sim
