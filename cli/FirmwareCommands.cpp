/*
 * Implements check-firmware, update-firmware and version. check-firmware loads a file and checks
 * it against the chosen model's identity, with no watch needed; update-firmware waits for a
 * connected watch and hands the file to WriteFirmware; version queries the watch, asking again
 * once a second until the --wait deadline. Each subcommand keeps its options in a shared_ptr
 * captured by the runner it stores in `run`.
 */
#include "Commands.h"
#include "ConnectionState.h"
#include "DeviceModel.h"
#include "FirmwareFile.h"
#include "FirmwareFormat.h"
#include "StandardInput.h"
#include "TerminalHost.h"
#include "VersionText.h"
#include "WriteFirmware.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace teedesk::cli {

namespace {

// A failed version query is made again after this long, as the page's timer does.
constexpr std::chrono::seconds kVersionRetryPeriod{1};

struct CheckOptions {
    std::string path;
    uint16_t modelIndex = 0;
};

int CheckFirmwareFile(const CheckOptions& options)
{
    StandardInput input;
    // kMaxFirmwareBytes bounds what standard input may supply; an empty path ends the command with
    // kExitFailed.
    const std::string path = input.Resolve(options.path, kMaxFirmwareBytes);
    if (path.empty())
        return kExitFailed;
    FirmwareFile file;
    if (const auto status = FirmwareFile::Load(path, file); status != FirmwareFile::Status::Ok) {
        PrintMessage(std::string(FileMessage(status).text));
        return kExitFailed;
    }
    // The bytes are checked against the chosen model's identity name; a check with no kind carries
    // the refusal text printed instead.
    const FirmwareCheck check = CheckFirmware(file.bytes(), kKnownModels.at(options.modelIndex).IdentityName());
    if (!check.kind) {
        PrintMessage(std::string(check.refusal.text));
        return kExitFailed;
    }
    const std::string_view name = FirmwareKindName(*check.kind);
    std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
    return kExitOk;
}

int UpdateFirmware(CliContext& context, const std::string& filePath)
{
    StandardInput input;
    const std::string path = input.Resolve(filePath, kMaxFirmwareBytes);
    if (path.empty())
        return kExitFailed;
    DeviceLink* link = context.ConnectedLink();
    if (!link)
        return context.noLinkStatus();
    TerminalHost host;
    const TransferResult result = WriteFirmware(*link, path, host);
    if (result.completed)
        return kExitOk;
    if (!result.reason.empty())
        std::fprintf(stderr, "%s\n", result.reason.c_str());
    return kExitFailed;
}

int ShowVersion(CliContext& context, bool json)
{
    // The deadline is taken before ConnectedLink, so the wait for the watch and the queries share
    // one --wait budget: with --wait 5 and two seconds to connect, about three seconds remain for
    // queries.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(context.options().waitSeconds));
    DeviceLink* link = context.ConnectedLink();
    if (!link)
        return context.noLinkStatus();
    for (;;) {
        if (const auto versions = QueryVersions(*link)) {
            if (json)
                PrintJson({{"model", std::string(ModelName(versions->modelIndex))},
                           {"firmware", versions->firmware},
                           {"bluetooth", versions->bluetooth ? nlohmann::json(*versions->bluetooth) : nullptr},
                           {"text", FormatVersionText(*versions)}});
            else
                std::printf("%s\n", FormatVersionText(*versions).c_str());
            return kExitOk;
        }
        // Unplugged: no later query can answer, so say so now instead of at the deadline.
        if (g_bDeviceConnected.load() == 0) {
            std::fprintf(stderr, "the watch was unplugged during the version query\n");
            return kExitFailed;
        }
        // Stops once another full retry period would pass the deadline, e.g. with 0.4 s left and a
        // 1 s period it gives up now instead of sleeping past it.
        if (std::chrono::steady_clock::now() + kVersionRetryPeriod > deadline)
            break;
        std::this_thread::sleep_for(kVersionRetryPeriod);
    }
    std::fprintf(stderr, "the watch did not answer the version query within %g seconds\n",
                 context.options().waitSeconds);
    return kExitFailed;
}

} // namespace

void AddFirmwareCommands(CLI::App& app, CommandRunner& run)
{
    auto check = std::make_shared<CheckOptions>();
    CLI::App* checkCommand = app.add_subcommand("check-firmware", "run the firmware file checks for a model");
    checkCommand->add_option("FILE", check->path, "the firmware file (- for standard input)")->required();
    AddModelOption(*checkCommand, check->modelIndex);
    checkCommand->callback([&run, check] { run = [check](CliContext&) { return CheckFirmwareFile(*check); }; });

    // update-firmware takes no --model, only the path, kept in a shared string.
    auto updatePath = std::make_shared<std::string>();
    CLI::App* updateCommand = app.add_subcommand("update-firmware", "check the firmware file and write it to the watch");
    updateCommand->add_option("FILE", *updatePath, "the firmware file (- for standard input)")->required();
    updateCommand->callback(
        [&run, updatePath] { run = [updatePath](CliContext& context) { return UpdateFirmware(context, *updatePath); }; });

    CLI::App* versionCommand = app.add_subcommand("version", "print the watch's firmware and Bluetooth versions");
    auto json = std::make_shared<bool>(false);
    versionCommand->add_flag("--json", *json,
                             "print a JSON object: model, firmware, bluetooth (null on the LK-Band F), text");
    versionCommand->callback([&run, json] { run = [json](CliContext& context) { return ShowVersion(context, *json); }; });
}

} // namespace teedesk::cli
