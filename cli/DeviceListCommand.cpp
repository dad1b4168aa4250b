/*
 * Lists the present known watches for the devices command and holds helpers the other command
 * files share: JSON printing and the --model option. ListDevices enumerates the backend's paths,
 * keeps only the --device path when one was given, and prints only interfaces whose vendor,
 * product and release match a known model.
 */
#include "Commands.h"
#include "DeviceLink.h"
#include "DeviceModel.h"
#include "DevicePath.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>

namespace teedesk::cli {

namespace {

int ListDevices(CliContext& context, bool json)
{
    HidBackend* backend = context.backend();
    if (!backend)
        return kExitFailed;
    nlohmann::json listed = nlohmann::json::array();
    // An empty result means no filter; otherwise paths are compared with DevicePath::Same rather
    // than as plain strings.
    const std::string only = DeviceLink::AbsoluteDevicePath(context.options().devicePath);
    for (const std::string& path : backend->Enumerate()) {
        if (!only.empty() && !DevicePath::Same(path, only))
            continue;
        const auto attributes = backend->ReadAttributes(path);
        // Interfaces whose attributes cannot be read are skipped without a message.
        if (!attributes)
            continue;
        const DeviceModel* model =
            MatchKnownModel(attributes->vendorId, attributes->productId, attributes->releaseNumber);
        if (model && json)
            listed.push_back({{"model", std::string(ModelName(model->modelIndex))}, {"path", path}});
        else if (model)
            std::printf("%.*s\t%s\n", static_cast<int>(ModelName(model->modelIndex).size()),
                        ModelName(model->modelIndex).data(), path.c_str());
    }
    // With --json the array is printed even when no watch matched, as [].
    if (json)
        PrintJson(listed);
    return kExitOk;
}

} // namespace

void AddDeviceListCommand(CLI::App& app, CommandRunner& run)
{
    CLI::App* command = app.add_subcommand("devices", "list the present HID interfaces of known watches");
    auto json = std::make_shared<bool>(false);
    command->add_flag("--json", *json, "print a JSON array of {\"model\", \"path\"} objects");
    command->callback([&run, json] { run = [json](CliContext& context) { return ListDevices(context, *json); }; });
}

void PrintJson(const nlohmann::json& value)
{
    // Compact output with no indent and no ASCII escaping; bytes that are not UTF-8 are replaced
    // instead of making dump throw.
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
}

CLI::Option* AddModelOption(CLI::App& command, uint16_t& modelIndex)
{
    return command
        .add_option_function<std::string>(
            "--model",
            [&modelIndex](const std::string& text) {
                const auto parsed = ParseModel(text);
                // The ValidationError makes CLI11 reject the option while parsing, before any
                // command runs.
                if (!parsed)
                    throw CLI::ValidationError("--model", "must be pin, bandF, bandA or 0, 1, 2");
                modelIndex = *parsed;
            },
            "the watch model: pin, bandF, bandA or 0, 1, 2")
        ->type_name("MODEL")
        ->required();
}

} // namespace teedesk::cli
