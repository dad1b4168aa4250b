// The real path of a watch: teedesk-cli with its hidapi backend (no --hid-dir) against the
// simulated watch served through a USB HID gadget, over a Linux kernel's dummy_hcd, usbhid and
// hidraw, with and without udevd. Runs as root inside the guest that tests/usb/run-guest boots;
// on the host the same program reports what each case did in the guest.

#include "ChildProgram.h"
#include "DeviceModel.h"
#include "FirmwareMaker.h"
#include "GadgetDevice.h"
#include "GuestReport.h"
#include "SimulatedWatch.h"
#include "TempDir.h"
#include "UsbGadget.h"
#include "WatchRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

using namespace teedesk;
using namespace teedesk::test;
using namespace std::chrono_literals;

namespace teedesk::test {
// Lets gtest print an Operation parameter by its name rather than as raw bytes in failure
// messages.
void PrintTo(Operation operation, std::ostream* out) { *out << OperationName(operation); }
} // namespace teedesk::test

namespace {

// Limit for any one CLI run or for reaching the pull point; past it a case fails instead of
// hanging.
constexpr auto kRunBound = std::chrono::milliseconds(60s);
// Longer than removal handling ever takes; only a hang reaches it.
constexpr auto kExitAfterPull = std::chrono::milliseconds(15s);
constexpr uid_t kNobody = 65534;
const std::string kUdevd = "/lib/systemd/systemd-udevd";

// model indexes the three short names directly, so it must be 0, 1 or 2; the result names the
// gadget directory as teedesk-<name> and the generated case names.
std::string ShortName(uint16_t model)
{
    static const char* const kNames[] = {"pin", "bandF", "bandA"};
    return kNames[model];
}

// The CLI subcommand for each operation; the recorded cases also name the transcript and stdout
// fixture after it.
std::string OperationArgument(Operation operation)
{
    switch (operation) {
    case Operation::Version: return "version";
    case Operation::ImportPlay: return "import-play";
    case Operation::UpdateCourse: return "update-course";
    case Operation::UpdateFirmware: return "update-firmware";
    }
    return {};
}

// The command whose requests mark how far an operation has come, for CablePulled to choose when to
// pull the cable.
uint8_t OperationCommand(Operation operation)
{
    switch (operation) {
    case Operation::Version: return Command::Version;
    case Operation::ImportPlay: return Command::Session;
    case Operation::UpdateCourse: return Command::Course;
    case Operation::UpdateFirmware: return Command::Firmware;
    }
    return 0;
}

// Flushing puts the timing line out at once, in order with gtest's own output.
void Figure(const std::string& text)
{
    std::printf("figure: %s\n", text.c_str());
    std::fflush(stdout);
}

// True only when the shell exits with 0; the udev helpers ignore the result.
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// udevd for the cases that want it; the others run with no udev daemon at all.
class Udevd {
public:
    Udevd()
    {
        // The trigger replays add events for devices that existed before the daemon started, and
        // settle waits until they are handled.
        Shell(kUdevd + " --daemon --resolve-names=never >/dev/null 2>&1");
        Shell("udevadm trigger --action=add >/dev/null 2>&1; udevadm settle --timeout=30");
    }
    // Stops the daemon when the case ends, so the next case starts with no udev daemon unless it
    // makes one.
    ~Udevd() { Shell("udevadm control --exit >/dev/null 2>&1; udevadm settle --timeout=5 >/dev/null 2>&1"); }
    static void Settle() { Shell("udevadm settle --timeout=30"); }
};

// One watch of `model` on the controller of the same number, served in this process so that a
// case can see every request and what the watch took in.
class ServedWatch {
public:
    // The controller defaults to the model number, so watches of different models can be plugged
    // together; two of the same model would collide on the gadget name, whose directory then
    // already exists and made() is false.
    ServedWatch(uint16_t model, sim::WatchOptions options, std::vector<GadgetInterface> interfaces = {WatchInterface()},
                size_t protocolInterface = 0, int controller = -1)
        : gadget_("teedesk-" + ShortName(model), kKnownModels[model].vendorId,
                  kKnownModels[model].productId, kKnownModels[model].releaseNumber, std::move(interfaces),
                  controller < 0 ? model : controller),
          protocolInterface_(protocolInterface)
    {
        options.modelIndex = model;
        // The device-side path is taken from the function's dev file here, before the cable goes
        // in.
        watch_ = std::make_unique<sim::SimulatedWatch>(
            std::make_unique<sim::GadgetDevice>(gadget_.GadgetNode(protocolInterface)), std::move(options));
    }

    // The cable in, the host's node there, the device side served.
    bool Plug()
    {
        // Each step runs only if the one before succeeded: the gadget bound with its nodes there,
        // then the simulated watch serving the device node, then a last check that the host still
        // has the protocol interface's node.
        return gadget_.made() && gadget_.Plug() && watch_->Plug() && gadget_.HostNode(protocolInterface_).has_value();
    }

    UsbGadget& gadget() { return gadget_; }
    sim::SimulatedWatch& watch() { return *watch_; }
    std::string hostNode() const { return gadget_.HostNode(protocolInterface_).value_or(""); }

    // The block arguments of `command` in the order they arrived.
    std::vector<uint32_t> Blocks(uint8_t command) const
    {
        // Only phase-0 requests count here, while CountOf counts requests of every phase.
        std::vector<uint32_t> blocks;
        for (const auto& request : watch_->requests())
            if (request.command == command && request.phase == 0)
                blocks.push_back(request.argument);
        return blocks;
    }
    size_t CountOf(uint8_t command) const
    {
        const auto requests = watch_->requests();
        return static_cast<size_t>(std::count_if(requests.begin(), requests.end(),
                                                 [&](const auto& request) { return request.command == command; }));
    }

private:
    // Declared before watch_, so the gadget exists when the watch is built on its node and,
    // destroyed last, unplugs only after the watch is gone.
    UsbGadget gadget_;
    size_t protocolInterface_;
    std::unique_ptr<sim::SimulatedWatch> watch_;
};

sim::WatchOptions OptionsFor(const OperationInputs& inputs)
{
    // Only the sessions are carried; ServedWatch sets the model index itself.
    sim::WatchOptions options;
    options.sessions = inputs.sessions;
    return options;
}

struct CliRun {
    // No value when the CLI did not end within the wait, as CablePulled's message reads it.
    std::optional<int> status;
    std::string out, err;
};

std::vector<std::string> CliArguments(Operation operation, const OperationInputs& inputs, const TempDir& work,
                                      std::vector<std::string> global = {})
{
    // Global options go before the subcommand, file arguments after it; e.g. ImportPlay gives
    // {cli, import-play, <work>/play.csv}.
    std::vector<std::string> arguments{TEEDESK_CLI};
    arguments.insert(arguments.end(), global.begin(), global.end());
    arguments.push_back(OperationArgument(operation));
    if (operation == Operation::ImportPlay)
        arguments.push_back(work.File("play.csv"));
    if (operation == Operation::UpdateCourse)
        arguments.push_back(inputs.coursePath);
    if (operation == Operation::UpdateFirmware)
        arguments.push_back(inputs.firmwarePath);
    return arguments;
}

CliRun RunCli(const std::vector<std::string>& arguments, const TempDir& work, std::optional<uid_t> user = {})
{
    // stdout and stderr go to cli.out and cli.err in work and are read back once the CLI ends or
    // the bound passes.
    ChildProgram cli(arguments, work.File("cli.out"), work.File("cli.err"), user, work.path());
    CliRun run;
    run.status = cli.Wait(kRunBound);
    run.out = FileText(work.File("cli.out"));
    run.err = FileText(work.File("cli.err"));
    return run;
}

// The block arguments a complete transfer sends, e.g. Sequence(3) gives {0, 1, 2}.
std::vector<uint32_t> Sequence(uint32_t count)
{
    std::vector<uint32_t> blocks(count);
    for (uint32_t i = 0; i < count; ++i)
        blocks[i] = i;
    return blocks;
}

// What the operation must have done, as strictly as over the virtual bus.
void ExpectComplete(Operation operation, const OperationInputs& inputs, ServedWatch& served, const CliRun& run,
                    const TempDir& work)
{
    // A failed ASSERT here returns from this helper only; the calling case still ends as failed.
    ASSERT_EQ(run.status, 0) << run.err;
    // The pin model is never asked for its identity, every other model exactly once.
    EXPECT_EQ(served.CountOf(Command::Identity), inputs.model == kModelPin ? 0u : 1u);
    switch (operation) {
    case Operation::Version:
        EXPECT_EQ(run.out, inputs.versionText + "\n");
        EXPECT_EQ(served.CountOf(Command::Version), 1u);
        break;
    case Operation::ImportPlay: {
        EXPECT_EQ(FileText(work.File("play.csv")), inputs.wholeCsv);
        std::vector<uint32_t> expected;
        // Each session's blocks start again at 0, so sessions of 2 and 3 blocks give {0, 1, 0, 1,
        // 2}.
        for (size_t session = 0; session < inputs.sessions.size(); ++session) {
            const std::vector<uint32_t> blocks = Sequence(inputs.SessionBlocks(session));
            expected.insert(expected.end(), blocks.begin(), blocks.end());
        }
        EXPECT_EQ(served.Blocks(Command::Session), expected);
        break;
    }
    case Operation::UpdateCourse:
        EXPECT_EQ(served.watch().ReceivedCourse(), inputs.courseImage);
        EXPECT_EQ(served.Blocks(Command::Course), Sequence(inputs.CourseBlocks()));
        break;
    case Operation::UpdateFirmware:
        EXPECT_EQ(served.watch().ReceivedFirmware(), inputs.firmware);
        EXPECT_EQ(served.Blocks(Command::Firmware), Sequence(inputs.FirmwareBlocks()));
        break;
    }
}

struct ModelOperation {
    uint16_t model;
    Operation operation;
};

std::string CaseName(uint16_t model, Operation operation)
{
    return ShortName(model) + "_" + OperationName(operation);
}

void PrintTo(const ModelOperation& value, std::ostream* out) { *out << CaseName(value.model, value.operation); }

class EveryModel : public testing::TestWithParam<ModelOperation> {};

TEST_P(EveryModel, RunsTheOperationThroughTheKernel)
{
    const auto [model, operation] = GetParam();
    const OperationInputs& inputs = OperationInputs::For(model);
    ServedWatch served(model, OptionsFor(inputs));
    ASSERT_TRUE(served.Plug());
    TempDir work;
    const CliRun run = RunCli(CliArguments(operation, inputs, work), work);
    ExpectComplete(operation, inputs, served, run, work);
}

const Operation kOperations[] = {Operation::Version, Operation::ImportPlay, Operation::UpdateCourse,
                                 Operation::UpdateFirmware};

std::vector<ModelOperation> EveryModelOperation()
{
    std::vector<ModelOperation> cases;
    // Every model paired with each of the four operations: kModelCount times four cases.
    for (uint16_t model = 0; model < kModelCount; ++model)
        for (Operation operation : kOperations)
            cases.push_back({model, operation});
    return cases;
}

// Case names are the short model name, an underscore and the operation name, one per pair.
INSTANTIATE_TEST_SUITE_P(RealStack, EveryModel, testing::ValuesIn(EveryModelOperation()),
                         [](const testing::TestParamInfo<ModelOperation>& info) {
                             return CaseName(info.param.model, info.param.operation);
                         });

// The cable pulled in the middle of each operation, with udevd and with no udev daemon: the CLI
// ends with a failure soon after, and with the cable back the same operation goes through.
struct PullCase {
    Operation operation;
    bool udevd;
};

void PrintTo(const PullCase& value, std::ostream* out)
{
    *out << OperationName(value.operation) << (value.udevd ? ", udevd" : ", no udev");
}

class CablePulled : public testing::TestWithParam<PullCase> {};

TEST_P(CablePulled, EndsTheOperationAndTheNextOneSucceeds)
{
    const auto [operation, withUdevd] = GetParam();
    // The optional keeps the daemon for the whole case and stops it at the end; without it the
    // case runs with no udev daemon.
    std::optional<Udevd> udevd;
    if (withUdevd)
        udevd.emplace();
    const OperationInputs& inputs = OperationInputs::For(kModelBandA);
    sim::WatchOptions options = OptionsFor(inputs);
    // Slow enough that the cable comes out between a request and its answer.
    options.replyDelay = operation == Operation::Version ? 400ms : 40ms;
    ServedWatch served(kModelBandA, options);
    ASSERT_TRUE(served.Plug());
    if (withUdevd)
        Udevd::Settle();

    TempDir work;
    ChildProgram cli(CliArguments(operation, inputs, work), work.File("cli.out"), work.File("cli.err"));
    const uint8_t command = OperationCommand(operation);
    // Version waits for its first request, the others for the second request of their command, so
    // the transfer is under way when the cable comes out.
    const size_t pullAt = operation == Operation::Version ? 1 : 2; // requests of the command seen
    const auto giveUp = std::chrono::steady_clock::now() + kRunBound;
    // Also stops if the CLI ends first or the bound passes; the assertion below then fails with
    // the CLI's errors.
    while (served.CountOf(command) < pullAt && std::chrono::steady_clock::now() < giveUp && cli.running())
        std::this_thread::sleep_for(1ms);
    ASSERT_GE(served.CountOf(command), pullAt) << FileText(work.File("cli.err"));
    // The figure is measured from just before the pull to the CLI's exit.
    const auto pulled = std::chrono::steady_clock::now();
    served.gadget().PullCable();
    const std::optional<int> status = cli.Wait(kExitAfterPull);
    const auto exited = std::chrono::steady_clock::now();
    ASSERT_TRUE(status.has_value()) << "still running " << kExitAfterPull.count() << " ms after the cable came out";
    EXPECT_EQ(status, 1) << FileText(work.File("cli.err"));
    EXPECT_FALSE(FileText(work.File("cli.err")).empty());
    Figure("cable pulled to CLI exit (" + OperationArgument(operation) + (withUdevd ? ", udevd" : ", no udev") +
           "): " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(exited - pulled).count()) +
           " ms");
    // For every operation the watch must hold no course and no firmware, so a half-sent image
    // never counts as received.
    EXPECT_TRUE(served.watch().ReceivedCourse().empty());
    EXPECT_TRUE(served.watch().ReceivedFirmware().empty());
    if (operation == Operation::ImportPlay) {
        EXPECT_NE(FileText(work.File("play.csv")), inputs.wholeCsv);
    }

    // PullCable only wrote the UDC file; Unplug waits until the host's nodes are gone before the
    // gadget is bound again.
    ASSERT_TRUE(served.gadget().Unplug());
    ASSERT_TRUE(served.gadget().Plug());
    if (withUdevd)
        Udevd::Settle();
    // Cleared so that ExpectComplete counts only the second run's requests.
    served.watch().ClearRequests();
    TempDir again;
    const CliRun run = RunCli(CliArguments(operation, inputs, again), again);
    ExpectComplete(operation, inputs, served, run, again);
}

// Four operations, each with and without udevd: eight cases.
INSTANTIATE_TEST_SUITE_P(RealStack, CablePulled,
                         testing::Values(PullCase{Operation::Version, true}, PullCase{Operation::ImportPlay, true},
                                         PullCase{Operation::UpdateCourse, true},
                                         PullCase{Operation::UpdateFirmware, true},
                                         PullCase{Operation::Version, false}, PullCase{Operation::ImportPlay, false},
                                         PullCase{Operation::UpdateCourse, false},
                                         PullCase{Operation::UpdateFirmware, false}),
                         [](const testing::TestParamInfo<PullCase>& info) {
                             return std::string(OperationName(info.param.operation)) +
                                    (info.param.udevd ? "_Udevd" : "_NoUdev");
                         });

TEST(RealStack, AUserWithoutAccessIsToldHowToGetIt)
{
    const OperationInputs& inputs = OperationInputs::For(kModelBandA);
    ServedWatch served(kModelBandA, OptionsFor(inputs));
    ASSERT_TRUE(served.Plug());
    TempDir work;
    // Opened to everyone so the CLI, run as another user, can write its output files in work.
    std::filesystem::permissions(work.path(), std::filesystem::perms::all);
    // Exit status 3 and the message naming the host node are what the CLI must give a user who
    // lacks access; no request may reach the watch.
    const CliRun run = RunCli({TEEDESK_CLI, "--wait", "2", "version"}, work, kNobody);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("A LINKORA watch is attached at " + served.hostNode() + ", but this user may not open it"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(served.watch().requests().empty());
}

// Tagged nodes from udevd's database.
std::set<std::string> UaccessNodes()
{
    std::set<std::string> nodes;
    // Records are separated by blank lines; a record's N: line gives its node, and a TAGS or G:
    // line mentioning uaccess marks it.
    FILE* pipe = popen("udevadm info --export-db", "r");
    if (!pipe)
        return nodes;
    std::string node;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        const std::string text(line);
        // For an N: line the prefix and newline are dropped, e.g. "N: hidraw3" becomes
        // /dev/hidraw3.
        if (text == "\n")
            node.clear();
        else if (text.rfind("N: ", 0) == 0)
            node = "/dev/" + text.substr(3, text.size() - 4);
        else if (!node.empty() && (text.rfind("E: TAGS=", 0) == 0 || text.rfind("G: ", 0) == 0) &&
                 text.find("uaccess") != std::string::npos)
            nodes.insert(node);
    }
    pclose(pipe);
    return nodes;
}

TEST(RealStack, TheUdevRuleTagsTheWatchAndNothingElse)
{
    Udevd udevd;
    // A HID device that is no watch, on controller 4, away from the pairs the watches use by
    // default, to show the rule leaves it untagged.
    UsbGadget keyboard("teedesk-keyboard", 0x046D, 0xC31C, 0x0100, {KeyboardInterface()}, 4);
    ServedWatch pin(kModelPin, {});
    ServedWatch bandA(kModelBandA, {});
    ASSERT_TRUE(keyboard.Plug());
    ASSERT_TRUE(pin.Plug());
    ASSERT_TRUE(bandA.Plug());
    Udevd::Settle();
    // Tags present before the rule is installed, so only tags the rule adds are compared.
    const std::set<std::string> before = UaccessNodes();

    std::filesystem::create_directories("/run/udev/rules.d");
    std::filesystem::copy_file(TEEDESK_UDEV_RULE, "/run/udev/rules.d/70-teedesk.rules",
                               std::filesystem::copy_options::overwrite_existing);
    // A change event makes udevd apply the reloaded rules to devices already present.
    Shell("udevadm control --reload && udevadm trigger --action=change && udevadm settle --timeout=30");
    const std::set<std::string> after = UaccessNodes();
    // The rule is removed and the rules reloaded before the expectations, so a failure leaves no
    // rule behind for later cases.
    std::filesystem::remove("/run/udev/rules.d/70-teedesk.rules");
    Shell("udevadm control --reload");

    std::set<std::string> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(added, added.end()));
    EXPECT_EQ(added, (std::set<std::string>{pin.hostNode(), bandA.hostNode()}));
    // The pin node must not be tagged before the rule, so its tag in the difference comes from the
    // rule.
    EXPECT_FALSE(before.count(pin.hostNode()));
}

// A firmware big enough that a second program has time to try the watch during the write.
const std::vector<uint8_t>& LongFirmware(const TempDir& folder, std::string& path)
{
    // Made once per process; each call only writes the same bytes to a file in folder.
    static const std::vector<uint8_t> bytes = [] {
        tools::FirmwareRecipe recipe;
        recipe.modelIndex = kModelBandA;
        recipe.bodySize = 120000;
        recipe.seed = 11;
        return tools::MakeFirmware(recipe).bytes;
    }();
    path = folder.File("long.bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

TEST(RealStack, ASecondProgramDuringATransferLeavesTheWatchAlone)
{
    const OperationInputs& inputs = OperationInputs::For(kModelBandA);
    ServedWatch served(kModelBandA, OptionsFor(inputs));
    ASSERT_TRUE(served.Plug());
    TempDir work;
    std::string firmwarePath;
    const std::vector<uint8_t>& firmware = LongFirmware(work, firmwarePath);
    ChildProgram first({TEEDESK_CLI, "update-firmware", firmwarePath}, work.File("first.out"), work.File("first.err"));
    // Twenty blocks in, the first run is mid-transfer; the loop also ends if it exits early.
    while (served.Blocks(Command::Firmware).size() < 20 && first.running())
        std::this_thread::sleep_for(1ms);

    TempDir other;
    // Runs to completion while the first CLI still holds the watch.
    const CliRun second = RunCli({TEEDESK_CLI, "--wait", "2", "version"}, other);
    const std::optional<int> firstStatus = first.Wait(kRunBound);

    EXPECT_EQ(firstStatus, 0) << FileText(work.File("first.err"));
    EXPECT_EQ(served.watch().ReceivedFirmware(), firmware);
    // Rounded up, e.g. 10 bytes in blocks of 4 make 3 blocks.
    const uint32_t blocks = static_cast<uint32_t>((firmware.size() + kBlockSize - 1) / kBlockSize);
    EXPECT_EQ(served.Blocks(Command::Firmware), Sequence(blocks));
    // The only identity request is the first CLI's; the second must stop before sending any
    // request, with status 3.
    EXPECT_EQ(served.CountOf(Command::Version), 0u) << "the second program's query reached the watch";
    EXPECT_EQ(served.CountOf(Command::Identity), 1u);
    EXPECT_EQ(second.status, 3) << second.err;
    EXPECT_NE(second.err.find("the watch at " + served.hostNode() + " is in use by another program"),
              std::string::npos)
        << second.err;
}

TEST(RealStack, AKeyboardInterfaceBeforeTheProtocolInterfaceIsPassedOver)
{
    const OperationInputs& inputs = OperationInputs::For(kModelBandA);
    // The keyboard is interface 0 and the watch interface 1, on controller 3 instead of the
    // model's own pair.
    ServedWatch served(kModelBandA, OptionsFor(inputs), {KeyboardInterface(), WatchInterface()}, 1, 3);
    ASSERT_TRUE(served.Plug());
    TempDir work;
    const CliRun devices = RunCli({TEEDESK_CLI, "devices"}, work);
    EXPECT_EQ(devices.status, 0) << devices.err;
    // devices must list the watch's model and host node, not the keyboard's interface.
    EXPECT_NE(devices.out.find(std::string(ModelName(kModelBandA)) + "\t" + served.hostNode() + "\n"),
              std::string::npos)
        << devices.out;
    const CliRun run = RunCli(CliArguments(Operation::UpdateCourse, inputs, work), work);
    ExpectComplete(Operation::UpdateCourse, inputs, served, run, work);
}

// The simulator's unplug fault on a gadget pulls the cable for real: the host's node goes and
// the transfer ends there.
TEST(RealStack, TheSimulatorsUnplugFaultUnbindsTheGadget)
{
    const OperationInputs& inputs = OperationInputs::For(kModelBandA);
    // A bare gadget with no in-process watch: the simulator program serves it and binds or unbinds
    // it through --udc-file and --udc.
    UsbGadget gadget("teedesk-unplugged", kKnownModels[kModelBandA].vendorId, kKnownModels[kModelBandA].productId,
                     kKnownModels[kModelBandA].releaseNumber, {WatchInterface()}, kModelBandA);
    ASSERT_TRUE(gadget.made());
    TempDir work;
    ChildProgram simulator({TEEDESK_WATCHSIM, "--gadget", gadget.GadgetNode(0), "--udc-file", gadget.udcFile(), "--udc",
                            gadget.controllerName(), "--watch", "bandA", "--unplug-after-block", "1"},
                           work.File("sim.out"), work.File("sim.err"));
    // Up to 500 polls of 20 ms, about 10 s, for the simulator to bind the gadget.
    for (int i = 0; i < 500 && !gadget.HostNode(0); ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(gadget.HostNode(0).has_value()) << FileText(work.File("sim.err"));
    const CliRun run = RunCli(CliArguments(Operation::UpdateFirmware, inputs, work), work);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_FALSE(gadget.HostNode(0).has_value());
    // The UDC file holds only a newline after the simulator unbinds.
    EXPECT_EQ(FileText(gadget.udcFile()), "\n");
    simulator.Signal(SIGTERM);
    EXPECT_EQ(simulator.Wait(10s), 0) << FileText(work.File("sim.err"));
}

// teedesk-watchsim --gadget serves the reliability fixtures' inputs; teedesk-cli records each
// operation; the transcript, kept as a fixture, replays against the simulator on a bus.
class RecordedOverTheRealStack : public testing::TestWithParam<Operation> {};

TEST_P(RecordedOverTheRealStack, ReplaysAgainstTheSimulator)
{
    const Operation operation = GetParam();
    const std::string fixtures = RELIABILITY_FIXTURES;
    UsbGadget gadget("teedesk-recorded", kKnownModels[kModelBandA].vendorId, kKnownModels[kModelBandA].productId,
                     kKnownModels[kModelBandA].releaseNumber, {WatchInterface()}, kModelBandA);
    ASSERT_TRUE(gadget.made());
    TempDir work;
    ChildProgram simulator({TEEDESK_WATCHSIM, "--gadget", gadget.GadgetNode(0), "--udc-file", gadget.udcFile(), "--udc",
                            gadget.controllerName(), "--watch", "bandA", "--session-file",
                            fixtures + "/session1.bin", "--session-file", fixtures + "/session2.bin",
                            "--firmware-version", "1.5", "--bluetooth-version", "2.1.3"},
                           work.File("sim.out"), work.File("sim.err"));
    for (int i = 0; i < 500 && !gadget.HostNode(0); ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(gadget.HostNode(0).has_value()) << FileText(work.File("sim.err"));

    const std::string name = OperationArgument(operation);
    const std::string transcript = work.File(name + ".jsonl");
    // The first four entries are the CLI, the record option, the transcript and the subcommand;
    // anything after them is the operation's own argument.
    std::vector<std::string> command{TEEDESK_CLI, "--record", transcript, name};
    if (operation == Operation::ImportPlay)
        command.push_back("play.csv"); // as recorded on the bus
    if (operation == Operation::UpdateCourse)
        command.push_back(fixtures + "/course-bandA.dat");
    if (operation == Operation::UpdateFirmware)
        command.push_back(fixtures + "/firmware-bandA.bin");
    const CliRun recorded = RunCli(command, work);
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_EQ(recorded.out, FileText(fixtures + "/" + name + ".stdout"));
    if (operation == Operation::ImportPlay) {
        EXPECT_EQ(FileText(work.File("play.csv")), FileText(fixtures + "/import-play.csv"));
    }
    simulator.Signal(SIGTERM);
    EXPECT_EQ(simulator.Wait(10s), 0);
    // Ending the simulator must unbind the gadget, leaving the host no node.
    EXPECT_FALSE(gadget.HostNode(0).has_value()) << "the simulator left the gadget plugged in";

    // The transcript goes to the results, to be kept as a fixture.
    if (const char* results = std::getenv("TEEDESK_USB_RESULTS"))
        std::filesystem::copy_file(transcript, std::string(results) + "/" + name + ".jsonl",
                                   std::filesystem::copy_options::overwrite_existing);

    TempDir bus, replayWork;
    ChildProgram replay({TEEDESK_WATCHSIM, "--bus", bus.path(), "--replay", transcript}, replayWork.File("replay.out"),
                        replayWork.File("replay.err"));
    // Up to 500 polls of 10 ms for the replaying simulator to create the watch's file on the bus.
    for (int i = 0; i < 500 && !std::filesystem::exists(bus.File("watch-bandA.hid")); ++i)
        std::this_thread::sleep_for(10ms);
    std::vector<std::string> again{TEEDESK_CLI, "--hid-dir", bus.path(), name};
    // Copies only the operation's own argument, e.g. the course file for update-course, after the
    // four leading entries.
    again.insert(again.end(), command.begin() + 4, command.end());
    const CliRun replayed = RunCli(again, replayWork);
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    // The replaying simulator must itself exit with 0 after the CLI's run.
    EXPECT_EQ(replay.Wait(20s), 0) << FileText(replayWork.File("replay.err"));
    EXPECT_EQ(replayed.out, recorded.out);
    if (operation == Operation::ImportPlay) {
        EXPECT_EQ(FileText(replayWork.File("play.csv")), FileText(work.File("play.csv")));
    }
}

// One recorded case per operation, named by OperationName.
INSTANTIATE_TEST_SUITE_P(RealStack, RecordedOverTheRealStack, testing::ValuesIn(kOperations),
                         [](const testing::TestParamInfo<Operation>& info) { return OperationName(info.param); });

} // namespace

int main(int argc, char** argv)
{
    // InitGoogleTest must come first: it takes --gtest_filter and --gtest_list_tests from the
    // command line before RunOrReportFromGuest reads them.
    testing::InitGoogleTest(&argc, argv);
    // On the host this reads usb_stack_tests.json from the results folder.
    return RunOrReportFromGuest("usb_stack_tests");
}
