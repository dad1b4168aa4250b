// teedesk-make-firmware: writes a firmware file of a chosen kind for a chosen model.

#include "ConsoleProgram.h"
#include "DeviceModel.h"
#include "FirmwareMaker.h"
#include "SystemFile.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

using namespace teedesk;

// Builds a firmware file of one kind (boot, main, font, touch panel or Bluetooth) for one model
// and writes it to -o. The options fill a FirmwareRecipe in place: the model, the trailer name,
// the kind, the narrowed version bytes and an optional body read from a file. MakeFirmware turns
// the recipe into bytes or an error text. Nothing is written unless it succeeds. The program exits
// with 2 for bad arguments or model, 1 for unreadable input, build errors or write failures, and 0
// on success.
int main(int argc, char** argv)
{
    teedesk::ConsoleProgram program(argc, argv);
    CLI::App app{"teedesk-make-firmware: writes a firmware file that the firmware checks accept (or, on request, refuse)."};

    tools::FirmwareRecipe recipe;
    std::string output;
    std::string bodyPath;
    std::string model = "bandA";
    std::string kind = "main";
    int versionMajor = 1;
    int versionMinor = 0;
    bool marker = false;
    std::string name;

    app.add_option("-o,--output", output, "the firmware file to write")->required()->type_name("FILE");
    // The check ignores case, and the value is lowercased again before the kKinds lookup, so
    // "MAIN" and "main" pick the same kind.
    app.add_option("--kind", kind, "boot, main, font (by type tag) or tp, ble (by head marker); default main")
        ->check(CLI::IsMember({"boot", "main", "font", "tp", "ble"}, CLI::ignore_case));
    app.add_option("--tag-address", recipe.tagAddress, "the tag address A stored at offset 4 (boot, main, font)")
        ->type_name("A");
    app.add_option("--size", recipe.bodySize, "body size in bytes before the trailer (default 4096)")->type_name("BYTES");
    app.add_option("--seed", recipe.seed, "seed of the random body (default 1)");
    app.add_option("--body", bodyPath, "take the body from FILE instead of random bytes")->type_name("FILE");
    app.add_option("--model", model, "the trailer's model: pin (marker trailer), bandF, bandA; default bandA")
        ->type_name("MODEL");
    app.add_option("--name", name, "put this text into the name field instead of the model's identity name");
    app.add_flag("--marker", marker, "use the marker trailer whatever the model");
    // Limiting the range to -128..127 keeps the later int8_t casts from wrapping, so 127 stays 127
    // instead of becoming a negative byte.
    app.add_option("--version-major", versionMajor, "image version, major part")->check(CLI::Range(-128, 127));
    app.add_option("--version-minor", versionMinor, "image version, minor part")->check(CLI::Range(-128, 127));

    try {
        app.parse(program.argc(), program.argv());
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : 2;
    }

    const auto parsedModel = ParseModel(model);
    // An empty result from ParseModel stops the program here with exit 2, before the recipe is
    // used.
    if (!parsedModel) {
        std::fprintf(stderr, "--model must be pin, bandF, bandA or 0, 1, 2\n");
        return 2;
    }
    recipe.modelIndex = *parsedModel;
    // --marker takes precedence over --name. With neither option, trailerName keeps the recipe's
    // own value.
    if (marker)
        recipe.trailerName = std::string();
    else if (!name.empty())
        recipe.trailerName = name;

    static const std::map<std::string, FirmwareKind> kKinds = {
        {"boot", FirmwareKind::Boot}, {"main", FirmwareKind::Main}, {"font", FirmwareKind::Font},
        {"tp", FirmwareKind::TouchPanel}, {"ble", FirmwareKind::Bluetooth}};
    std::string lower = kind;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The lowercased text is always one of the five keys, because the check above accepted it
    // case-insensitively, so at() finds it.
    recipe.kind = kKinds.at(lower);
    recipe.versionMajor = static_cast<int8_t>(versionMajor);
    recipe.versionMinor = static_cast<int8_t>(versionMinor);

    if (!bodyPath.empty()) {
        std::ifstream in(SystemFile::Path(bodyPath), std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", bodyPath.c_str());
            return 1;
        }
        // istreambuf_iterator copies every byte unformatted, so whitespace and zero bytes in a
        // binary body are kept.
        recipe.body = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    const tools::MadeFirmware made = tools::MakeFirmware(recipe);
    // A non-empty error means failure, and the program returns before opening the output, so an
    // existing file there is left untouched.
    if (!made.error.empty()) {
        std::fprintf(stderr, "%s\n", made.error.c_str());
        return 1;
    }
    std::ofstream out(SystemFile::Path(output), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(made.bytes.data()), static_cast<std::streamsize>(made.bytes.size()));
    out.close();
    // The check follows close so that errors from the final flush are reported too.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
