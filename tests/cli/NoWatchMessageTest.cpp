/*
 * Runs the command-line program against a simulated watch bus and checks its exit status and its
 * combined output for each way of finding no usable watch. Each case may plug a simulated Band A
 * watch, with set faults, at bus2/second.hid inside a temporary folder. It then runs the program
 * from that folder with --hid-dir bus2, a --wait limit and, for some cases, a --device path
 * relative to the folder. Failure cases expect status 3 and a message naming the path and what is
 * wrong. The success cases expect status 0, and the listing case also checks the printed device
 * line.
 */
#include "DeviceModel.h"
#include "SimulatedWatch.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/wait.h>

namespace {

// status stays -1 when popen fails or the program did not exit normally, so neither outcome can
// match an expected 0 or 3.
struct CliRun {
    int status = -1;
    std::string output; // standard output and error together
};

// teedesk-cli in `folder` with `arguments` (trusted test text, put into a shell line as is).
CliRun RunCli(const std::string& folder, const std::string& arguments)
{
    // Only the folder and the program path are single-quoted; the arguments are left for the shell
    // to split into words, and 2>&1 sends standard error down the same pipe.
    const std::string line = "cd '" + folder + "' && '" TEEDESK_CLI "' " + arguments + " 2>&1";
    CliRun run;
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 512> chunk{};
    size_t n;
    // fread returns 0 once the program closes its end, so the loop collects everything written
    // until it exits.
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        run.output.append(chunk.data(), n);
    const int status = pclose(pipe);
    // pclose gives a wait status; WEXITSTATUS is read only for a normal exit, so a program killed
    // by a signal shows as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

TEST(NoWatchMessage, SaysWhichWatchAndWhatIsWrong)
{
    struct Case {
        const char* name;
        // With nullopt no watch is plugged and bus2 stays empty, which gives the bare "no watch
        // connected" message.
        std::optional<teedesk::sim::Faults> watch; // none: no watch on the bus
        // Left empty, no --device argument is added to the command line.
        std::string device;                        // --device, relative to the folder above the bus
        std::string wait;
        std::string command;
        int status;
        std::string says;
    };
    // held makes the watch refuse to be opened, and silent makes it never answer the identity
    // exchange; they drive the first two cases.
    teedesk::sim::Faults held;
    held.refuseOpen = true;
    teedesk::sim::Faults silent;
    silent.silentIdentity = true;

    teedesk::test::TempDir dir;
    // The bus folder exists before any case runs, so the case with no watch still finds a folder
    // to scan.
    std::filesystem::create_directory(dir.File("bus2"));
    const std::string bus = dir.File("bus2");
    const std::string watch = bus + "/second.hid";
    const std::vector<Case> cases = {
        {"held by another program", held, "", "0.3", "version", 3, "no watch connected within 0.3 seconds: the watch at " + watch +
                                                    " is in use by another program\n"},
        // Long enough for one identity exchange to run out its limit.
        {"failing its identity check", silent, "", "1.5", "version", 3, "no watch connected within 1.5 seconds: the watch at " + watch +
                                                          " did not answer its identity check\n"},
        {"nothing at the --device path", teedesk::sim::Faults{}, "bus2/third.hid", "0.3", "version", 3,
         "no watch connected within 0.3 seconds: no interface at " + bus + "/third.hid\n"},
        {"no watch at all", std::nullopt, "", "0.3", "version", 3, "no watch connected within 0.3 seconds\n"},
        {"a relative --device path", teedesk::sim::Faults{}, "bus2/second.hid", "0.3", "version", 0, ""},
        {"a relative --device path listed", teedesk::sim::Faults{}, "bus2/second.hid", "0.3", "devices", 0,
         "LK-Band A\t" + watch + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case builds its own simulated watch and the previous
        // case's one is destroyed first.
        std::optional<teedesk::sim::SimulatedWatch> simulated;
        if (c.watch) {
            teedesk::sim::WatchOptions options;
            options.modelIndex = teedesk::kModelBandA;
            options.faults = *c.watch;
            // Every plugged watch sits at second.hid, so the --device case naming third.hid finds
            // no interface while the relative bus2/second.hid cases succeed.
            simulated.emplace(watch, options);
            ASSERT_TRUE(simulated->Plug());
        }
        const CliRun run = RunCli(dir.path(), "--hid-dir bus2 --wait " + c.wait +
                                               (c.device.empty() ? std::string() : " --device " + c.device) +
                                               " " + c.command);
        EXPECT_EQ(run.status, c.status) << run.output;
        // An empty expected text skips the output check, so the plain version case is judged by
        // its status 0 alone.
        if (!c.says.empty()) {
            EXPECT_EQ(run.output, c.says);
        }
    }
}
