/*
 * Turns teedesk-watchsim's command line into a WatchSimOptions with CLI11. DefineServing,
 * DefineFaults and DefineReplay register every option on one CLI::App, and most write straight
 * into the options. The block numbers and --late-by go through BlockOptions first, so that a block
 * reaches Faults only when its option was given. ParseWatchSimOptions parses, copies those values
 * over, records the first option a replay has no use for, and checks the rules that span several
 * options. ParseWatch and ParseVersion are called later by the run modes on the texts kept here.
 */
#include "WatchSimOptions.h"

#include "DeviceModel.h"

#include <CLI/CLI.hpp>

#include <cstdio>

namespace teedesk::sim {

namespace {

// The options whose value only a given option turns into a fault.
struct BlockOptions {
    // Kept so that, after parsing, operator* can tell whether the option appeared; the default
    // block value 0 alone cannot tell a given block 0 from none.
    CLI::Option* badCrc = nullptr;
    CLI::Option* wrongArgument = nullptr;
    CLI::Option* unplug = nullptr;
    uint32_t badCrcBlock = 0, wrongArgumentBlock = 0, unplugBlock = 0;
    // Copied into faults.lateBy whether or not --late-once was given; --late-by needs --late-once,
    // so only with it can this differ from 1500.
    int lateByMs = 1500;
};

void DefineServing(CLI::App& app, WatchSimOptions& options)
{
    // --bus and --gadget exclude each other here; that one of them must be given is checked after
    // parsing, in ParseWatchSimOptions.
    auto* busOption = app.add_option("--bus", options.bus, "the bus folder (created when missing)")->type_name("DIR");
    auto* gadgetOption =
        app.add_option("--gadget", options.gadget,
                       "serve one watch on a real USB stack through the HID gadget's device file (/dev/hidgN) "
                       "instead of a bus")
            ->type_name("NODE")
            ->excludes(busOption);
    // --udc-file and --udc both need --gadget, so CLI11 refuses them on a bus with a usage error.
    app.add_option("--udc-file", options.udcFile,
                   "the gadget's UDC file in configfs: bound at start, unbound at the end and by "
                   "--unplug-after-block (default: plugging is left to whoever made the gadget)")
        ->type_name("FILE")
        ->needs(gadgetOption);
    app.add_option("--udc", options.udcName, "the controller to bind (default: the one bound now, else the first)")
        ->type_name("NAME")
        ->needs(gadgetOption);
    // Kept as raw text, one entry per repetition; ParseWatch turns each into a model and socket
    // name only in the run mode.
    app.add_option("--watch", options.watchTexts,
                   "serve a watch of MODEL (pin, bandF, bandA or 0, 1, 2) as socket NAME in the bus (.hid added when "
                   "missing; default watch-MODEL.hid); "
                   "repeat for several")
        ->type_name("MODEL[:NAME]");
    app.add_option("--store", options.store,
                   "save complete firmware and course transfers as firmware.bin and course.bin in DIR "
                   "(in DIR/NAME/ with several watches); default: kept in memory only")
        ->type_name("DIR");
    // CLI11 rejects a value outside 0 to 60000 during parsing, so the serve mode never sees a
    // negative delay.
    app.add_option("--delay", options.delayMs, "answer each request after MS milliseconds (default 0)")
        ->type_name("MS")
        ->check(CLI::Range(0, 60000));
    auto* sessionsOption =
        app.add_option("--sessions", options.sessionCount, "hold N generated rounds (default 3)")->type_name("N")->check(
            CLI::Range(0, 1000));
    auto* seedOption = app.add_option("--seed", options.seed, "seed of the generated rounds (default 1)")->type_name("S");
    // A session file replaces the generated rounds, so giving it with --sessions or --seed is a
    // parse error; the files are read by the serve mode, not here.
    app.add_option("--session-file", options.sessionFiles,
                   "hold the session whose bytes are in FILE, as the watch sends them, in place of generated "
                   "rounds; repeat for several, in order")
        ->type_name("FILE")
        ->excludes(sessionsOption)
        ->excludes(seedOption);
    // Kept as text; ParseVersion checks the MAJOR.MINOR[.THIRD] form only when watches are served,
    // so a bad version never stops a replay.
    app.add_option("--firmware-version", options.firmwareVersion,
                   "firmware version the version command reports (default 1.5.0)")
        ->type_name("MAJOR.MINOR[.THIRD]");
    app.add_option("--bluetooth-version", options.bluetoothVersion,
                   "Bluetooth version the version command reports (default 2.1.3)")
        ->type_name("MAJOR.MINOR[.THIRD]");
}

void DefineFaults(CLI::App& app, Faults& faults, BlockOptions& blocks)
{
    app.add_flag("--direction-two", faults.directionTwo, "fault: every reply carries direction 2 (still valid)");
    // The option pointer is kept both for the post-parse check and so that --bad-crc-always can
    // require it.
    blocks.badCrc = app.add_option("--bad-crc-on-block", blocks.badCrcBlock,
                                   "fault: the first reply to block K of each transfer has a wrong CRC")
                        ->type_name("K");
    app.add_flag("--bad-crc-always", faults.badCrcAlways, "fault: with --bad-crc-on-block, on every attempt")
        ->needs(blocks.badCrc);
    app.add_flag("--crc-low-byte-first", faults.crcLowByteFirst, "fault: every reply's CRC stored low byte first");
    app.add_flag("--wrong-command-echo", faults.wrongCommandEcho, "fault: every reply echoes another command code");
    blocks.wrongArgument = app.add_option("--wrong-argument-on-block", blocks.wrongArgumentBlock,
                                          "fault: the first reply to block K of each transfer echoes K + 1")
                               ->type_name("K");
    app.add_flag("--wrong-argument-always", faults.wrongArgumentAlways,
                 "fault: with --wrong-argument-on-block, on every attempt")
        ->needs(blocks.wrongArgument);
    app.add_flag("--short-reply", faults.shortReply, "fault: every reply is a 268-byte datagram");
    // Kept so that --late-by can require --late-once.
    auto* lateOnce = app.add_flag("--late-once", faults.delayPastTimeoutOnce,
                                  "fault: the first reply comes --late-by milliseconds late");
    app.add_option("--late-by", blocks.lateByMs, "how late --late-once answers (default 1500)")
        ->type_name("MS")
        ->check(CLI::Range(0, 60000))
        ->needs(lateOnce);
    app.add_flag("--silent-identity", faults.silentIdentity, "fault: no answer to the identity command (200)");
    // Only the block number is held here; the unplugging itself is done by the watch, from
    // faults.unplugAfterBlock.
    blocks.unplug = app.add_option("--unplug-after-block", blocks.unplugBlock,
                                   "fault: unplugged right after answering block K of the first transfer that "
                                   "reaches it; the socket is removed and stays away")
                        ->type_name("K");
    app.add_flag("--refuse-open", faults.refuseOpen, "fault: refuse every open, as when held by another program");
}

// Returns the --replay option so that the caller can test, after parsing, whether it was given.
CLI::Option* DefineReplay(CLI::App& app, WatchSimOptions& options)
{
    return app
        .add_option("--replay", options.replayPath,
                    "answer a host from a transcript recorded with teedesk-cli --record, request by request, "
                    "and end at its end (0) or at the first request that differs from the recorded one (1); "
                    "the model comes from --watch or from the recorded identity reply")
        ->type_name("FILE");
}

// What a watch that answers from a transcript cannot take.
constexpr const char* kNotForReplay[] = {
    "--store", "--delay", "--sessions", "--seed", "--session-file", "--firmware-version", "--bluetooth-version",
    "--direction-two", "--bad-crc-on-block", "--crc-low-byte-first", "--wrong-command-echo",
    "--wrong-argument-on-block", "--short-reply", "--late-once", "--silent-identity", "--unplug-after-block",
    "--refuse-open"};

} // namespace

std::optional<int> ParseWatchSimOptions(int argc, char** argv, WatchSimOptions& options)
{
    CLI::App app{"teedesk-watchsim: simulated LINKORA watches on a virtual HID bus. Runs until interrupted "
                 "(SIGINT or SIGTERM), then removes its sockets."};
    // The version flag, like --help, makes parse throw a ParseError-derived exception that the
    // catch below turns into status 0.
    app.set_version_flag("--version", std::string("teedesk-watchsim ") + TEEDESK_VERSION);
    BlockOptions blocks;
    DefineServing(app, options);
    DefineFaults(app, options.faults, blocks);
    CLI::Option* replayOption = DefineReplay(app, options);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // app.exit prints the help, the version or the error message; it returns 0 for help and
        // version and nonzero for a real error, and every nonzero result becomes kExitUsage.
        const int status = app.exit(error);
        return status == 0 ? kExitOk : kExitUsage;
    }

    // A CLI::Option converts to true when it appeared at least once on the command line.
    options.replay = static_cast<bool>(*replayOption);
    // The options are checked in kNotForReplay's order, not the command line's, and only the first
    // one found is kept; ServeReplay reports that one.
    for (const char* option : kNotForReplay)
        if (options.notForReplay.empty() && app.count(option) != 0)
            options.notForReplay = option;
    // Block faults are copied only when their options were given, so the other fields keep the
    // defaults Faults declares.
    if (*blocks.badCrc)
        options.faults.badCrcOnBlock = blocks.badCrcBlock;
    if (*blocks.wrongArgument)
        options.faults.wrongArgumentOnBlock = blocks.wrongArgumentBlock;
    if (*blocks.unplug)
        options.faults.unplugAfterBlock = blocks.unplugBlock;
    options.faults.lateBy = std::chrono::milliseconds(blocks.lateByMs);

    // Checked here rather than through CLI11 because either option may satisfy it.
    if (options.bus.empty() && options.gadget.empty()) {
        std::fprintf(stderr, "--bus DIR or --gadget NODE is required\n");
        return kExitUsage;
    }
    // CLI11 already lets --bus and --gadget exclude each other, so a replay with --gadget has no
    // bus and is refused here.
    if (options.replay && !options.gadget.empty()) {
        std::fprintf(stderr, "--replay answers on a bus: give --bus\n");
        return kExitUsage;
    }
    // With --gadget, zero or several --watch options fail here; so --gadget without --watch gets
    // this message, not ServeWatches' "--watch is required".
    if (!options.gadget.empty() && (options.watchTexts.size() != 1 || app.count("--refuse-open") != 0)) {
        std::fprintf(stderr, "--gadget serves one watch (give --watch once) and cannot refuse an open\n");
        return kExitUsage;
    }
    return std::nullopt;
}

std::optional<ServedWatch> ParseWatch(const std::string& text, std::string& error)
{
    // Everything before the first colon is the model; with no colon, substr(0, npos) is the whole
    // text.
    const size_t colon = text.find(':');
    const std::optional<uint16_t> model = ParseModel(text.substr(0, colon));
    if (!model) {
        error = "unknown model in --watch " + text + " (pin, bandF, bandA, 0, 1, 2)";
        return std::nullopt;
    }
    // Without a colon the model's default socket name is used; "pin:" yields an empty name and is
    // refused just below.
    std::string name = colon == std::string::npos ? DefaultSocketName(*model) : text.substr(colon + 1);
    // A slash is refused because the name is joined under the bus folder, and, with several
    // watches, also names a store subfolder.
    if (name.empty() || name.find('/') != std::string::npos) {
        error = "bad socket name in --watch " + text;
        return std::nullopt;
    }
    // Only a missing suffix is added: "bandF:left" gives left.hid, "bandF:left.hid" stays as is,
    // and "pin:x" gives x.hid.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".hid") != 0)
        name += ".hid";
    return ServedWatch{*model, name};
}

bool ParseVersion(const std::string& text, uint8_t& major, uint8_t& minor, uint8_t& third)
{
    unsigned a = 0, b = 0, c = 0;
    char extra = 0;
    // %c after the third field catches trailing text: "1.5.0" gives 3 fields, "1.5" gives 2 with
    // third set to 0, "1.5.0x" gives 4 and is refused, and "256.0" fails the range test.
    const int fields = std::sscanf(text.c_str(), "%u.%u.%u%c", &a, &b, &c, &extra);
    if ((fields != 2 && fields != 3) || a > 255 || b > 255 || c > 255)
        return false;
    major = static_cast<uint8_t>(a);
    minor = static_cast<uint8_t>(b);
    third = fields == 3 ? static_cast<uint8_t>(c) : 0;
    return true;
}

} // namespace teedesk::sim
