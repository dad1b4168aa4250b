/*
 * Entry point of the command-line tool. It declares the global options, lets each command group
 * add its subcommands, and parses the arguments. It then checks the options that parsing cannot
 * check alone and runs the chosen command's action with a CliContext built from the options. Any
 * argument problem exits with the usage code. A run that reported success still fails when the
 * record was not written or standard output could not be flushed.
 */
#include "CliContext.h"
#include "Commands.h"
#include "ConsoleProgram.h"
#include "DeviceModel.h"
#include "StopCleanup.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace teedesk::cli;

namespace {

std::string CommandNames(const CLI::App& app)
{
    std::string names;
    for (const CLI::App* command : app.get_subcommands({}))
        names += (names.empty() ? "" : ", ") + command->get_name();
    return names;
}

// No command was chosen: name the word taken for one, if any, and what it could have been.
int NoCommand(const CLI::App& app)
{
    const std::vector<std::string> rest = app.remaining();
    // The first leftover word not starting with '-' is taken as a mistyped command name.
    const auto word = std::find_if(rest.begin(), rest.end(), [](const std::string& w) { return !w.starts_with('-'); });
    if (word != rest.end())
        std::fprintf(stderr, "unknown command '%s'; the commands are: %s\n", word->c_str(), CommandNames(app).c_str());
    else if (!rest.empty())
        std::fprintf(stderr, "unknown option '%s'; a command is required: %s\n", rest.front().c_str(),
                     CommandNames(app).c_str());
    else
        std::fprintf(stderr, "a command is required: %s\n", CommandNames(app).c_str());
    std::fprintf(stderr, "Run with --help for more information.\n");
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    teedesk::ConsoleProgram program(argc, argv);
    CLI::App app{"teedesk-cli: import play data, write course data and update the firmware of a LINKORA watch."};
    app.set_version_flag("--version", std::string("teedesk-cli ") + TEEDESK_VERSION);
    // Exactly one subcommand; when none is given, parsing throws RequiredError, handled below.
    app.require_subcommand(1);

    GlobalOptions options;
    app.add_option("--hid-dir", options.hidDirectory, "use the virtual HID bus in DIR instead of the system's HID devices")
        ->type_name("DIR");
    app.add_option("--simulate", options.simulateModel,
                   "start a built-in simulated watch of MODEL (pin, bandF, bandA or 0, 1, 2) and use it")
        ->type_name("MODEL");
    app.add_option("--device", options.devicePath, "consider only the HID interface at PATH")->type_name("PATH");
    app.add_option_function<std::string>(
           "--wait",
           [&options](const std::string& text) {
               // Bounded here: a deadline beyond the clock's range would pass at once.
               char* end = nullptr;
               // strtod must consume the whole text: "5s" leaves end at 's' and is refused, and
               // isfinite rejects "inf" and "nan".
               const double seconds = std::strtod(text.c_str(), &end);
               if (text.empty() || *end != 0 || !std::isfinite(seconds) || seconds < 0 || seconds > kMaxWaitSeconds)
                   throw CLI::ValidationError("--wait", "SECONDS must be a number from 0 to " +
                                                            std::to_string(static_cast<int>(kMaxWaitSeconds)));
               options.waitSeconds = seconds;
           },
           "how long a device command waits for a watch (default 5, at most 86400)")
        ->type_name("SECONDS");
    app.add_option("--record", options.recordPath, "write every exchange to FILE as JSON lines")->type_name("FILE");
    // Lets global options also appear after the subcommand's name.
    app.fallthrough();

    // run is handed to each command group and stays empty unless the chosen subcommand fills it;
    // an empty run exits with the usage code.
    std::function<int(CliContext&)> run;
    AddDeviceListCommand(app, run);
    AddFirmwareCommands(app, run);
    AddCourseCommands(app, run);
    AddPlayDataCommands(app, run);
    AddRoundCommands(app, run);

    try {
        // Parsing takes its arguments from program rather than from argc and argv directly.
        app.parse(program.argc(), program.argv());
    } catch (const CLI::CallForHelp& help) {
        // Help and version requests return whatever code app.exit gives for them.
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::RequiredError& error) {
        // With no subcommand chosen, the message names the unrecognised word and the valid
        // commands; any other missing requirement gets the library's message.
        if (app.get_subcommands().empty())
            return NoCommand(app);
        app.exit(error);
        return kExitUsage;
    } catch (const CLI::ParseError& error) {
        app.exit(error);
        return kExitUsage;
    }
    // The model name is checked only after parsing, since the option takes any string.
    if (!options.simulateModel.empty() && !teedesk::ParseModel(options.simulateModel)) {
        std::fprintf(stderr, "--simulate: unknown model '%s' (pin, bandF, bandA or 0, 1, 2)\n",
                     options.simulateModel.c_str());
        return kExitUsage;
    }
    // Both options choose where devices come from, so only one may be given.
    if (!options.hidDirectory.empty() && !options.simulateModel.empty()) {
        std::fprintf(stderr, "--hid-dir and --simulate cannot be used together\n");
        return kExitUsage;
    }
    if (!run)
        return kExitUsage;
    // A stop by a signal removes the temporary files and the simulated watch's folder.
    teedesk::StopCleanup::Install("teedesk-cli");
    CliContext context(options);
    int status = run(context);
    // A failed record turns an otherwise successful run into a failure, but does not replace an
    // earlier failure code.
    if (!context.RecordWritten() && status == kExitOk)
        status = kExitFailed;
    // Results that never reached standard output are a failed command.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && status == kExitOk) {
        std::fprintf(stderr, "cannot write the results to standard output\n");
        status = kExitFailed;
    }
    return status;
}
