// The block frame through each operation that uses it: the firmware write, the course write
// and the session read, each against the same faults of the watch and of the connection, with
// the exact host calls, requests and bytes that each makes.

#include "BlockTransfer.h"
#include "CourseWriter.h"
#include "DeviceLink.h"
#include "DeviceModel.h"
#include "FakeHidBackend.h"
#include "FirmwareFormat.h"
#include "FirmwareMaker.h"
#include "PlayDataDownload.h"
#include "RecordingHost.h"
#include "SessionCsv.h"
#include "TempDir.h"
#include "WriteFirmware.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace teedesk;
using namespace teedesk::test;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

namespace {

// A silent watch costs one time limit per attempt.
constexpr auto kShortLimit = 50ms;

enum class Operation { Firmware, Course, Session };

const char* NameOf(Operation operation)
{
    switch (operation) {
    case Operation::Firmware:
        return "Firmware";
    case Operation::Course:
        return "Course";
    case Operation::Session:
        return "Session";
    }
    return "?";
}

HostEvent Pos(int position) { return {HostEvent::Position, position, {}, {}, MessageIcon::None}; }
HostEvent Text(const std::string& text) { return {HostEvent::Text, 0, text, {}, MessageIcon::None}; }
HostEvent Msg(const std::string& text) { return {HostEvent::Message, 0, text, kCaptionError, MessageIcon::Error}; }
const HostEvent kLock{HostEvent::Lock, 0, {}, {}, MessageIcon::None};
const HostEvent kUnlock{HostEvent::Unlock, 0, {}, {}, MessageIcon::None};
const HostEvent kRemoved = Msg(kTextDeviceRemoved);

constexpr int kNever = -2;
constexpr int kFromTheStart = -1;

// What goes wrong: the watch's answers, and when it stops counting as connected.
struct Fault {
    bool openingUnanswered = false;
    bool openingArgumentChanged = false; // the opening reply echoes another argument
    int badBlock = -1;                   // this block is answered badly...
    int badTimes = 0;                    // ...on this many attempts,
    bool silent = false;                 // with silence rather than another argument
    int removedAfter = kNever;           // gone once this block has been answered
};

struct FrameCase {
    const char* name;
    uint32_t size;
    Fault fault;
    BlocksOutcome outcome;
    // What the frame itself shows: a position after each block, 100 when all went, the removal message.
    std::vector<HostEvent> frame;
    std::vector<uint32_t> blocksSent; // the block arguments, every attempt
    // Part of the reason of a stop that no message explained.
    const char* reasonHas;
};

void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(Operation operation, std::ostream* out) { *out << NameOf(operation); }

// Positions after the blocks of 1000 bytes: the share before each block.
const std::vector<HostEvent> kThousand = {Pos(0), Pos(25), Pos(51), Pos(76), Pos(100)};

const FrameCase kCases[] = {
    // 512 is two whole blocks, 513 needs a third carrying one byte.
    {"Size300", 300, {}, BlocksOutcome::Done, {Pos(0), Pos(85), Pos(100)}, {0, 1}, ""},
    {"Size512", 512, {}, BlocksOutcome::Done, {Pos(0), Pos(50), Pos(100)}, {0, 1}, ""},
    {"Size513", 513, {}, BlocksOutcome::Done, {Pos(0), Pos(49), Pos(99), Pos(100)}, {0, 1, 2}, ""},
    {"Size1000", 1000, {}, BlocksOutcome::Done, kThousand, {0, 1, 2, 3}, ""},
    // A block that fails once is sent again and moves the bar once.
    {"BlockRefusedOnce", 1000, {.badBlock = 1, .badTimes = 1}, BlocksOutcome::Done, kThousand, {0, 1, 1, 2, 3}, ""},
    {"FirstBlockRefusedOnce", 300, {.badBlock = 0, .badTimes = 1}, BlocksOutcome::Done,
     {Pos(0), Pos(85), Pos(100)}, {0, 0, 1}, ""},
    {"BlockUnansweredOnce", 1000, {.badBlock = 2, .badTimes = 1, .silent = true}, BlocksOutcome::Done, kThousand,
     {0, 1, 2, 2, 3}, ""},
    // Twice, and the transfer stops where the bar stands.
    {"BlockRefusedTwice", 1000, {.badBlock = 2, .badTimes = 2}, BlocksOutcome::BlockFailed, {Pos(0), Pos(25)},
     {0, 1, 2, 2}, "block 2"},
    {"SecondBlockRefusedTwice", 700, {.badBlock = 1, .badTimes = 2}, BlocksOutcome::BlockFailed, {Pos(0)}, {0, 1, 1},
     "block 1"},
    {"BlockUnansweredTwice", 1000, {.badBlock = 0, .badTimes = 2, .silent = true}, BlocksOutcome::BlockFailed, {},
     {0, 0}, "block 0"},
    {"OpeningUnanswered", 1000, {.openingUnanswered = true}, BlocksOutcome::OpeningFailed, {}, {}, "opening exchange"},
    // The opening reply's argument is not examined.
    {"OpeningReplyWithAnotherArgument", 1000, {.openingArgumentChanged = true}, BlocksOutcome::Done, kThousand,
     {0, 1, 2, 3}, ""},
    {"RemovedFromTheStart", 1000, {.removedAfter = kFromTheStart}, BlocksOutcome::DeviceRemoved, {kRemoved}, {}, ""},
    {"RemovedAfterBlock0", 700, {.removedAfter = 0}, BlocksOutcome::DeviceRemoved, {Pos(0), kRemoved}, {0}, ""},
    {"RemovedAfterBlock1", 1000, {.removedAfter = 1}, BlocksOutcome::DeviceRemoved, {Pos(0), Pos(25), kRemoved},
     {0, 1}, ""},
};

// What each operation shows around the frame. The course write is its writing half, which
// takes no lock of its own; a session that could not be read is left out, and the download
// says so once it has gone through every session.
std::vector<HostEvent> Expected(Operation operation, const FrameCase& c)
{
    std::vector<HostEvent> events;
    if (operation != Operation::Course)
        events.push_back(kLock);
    if (operation == Operation::Session && c.outcome != BlocksOutcome::OpeningFailed)
        events.push_back(Pos(0)); // the bar starts again for every session
    events.insert(events.end(), c.frame.begin(), c.frame.end());
    if (c.outcome == BlocksOutcome::Done)
        events.push_back(Text(kTextCompleted));
    else if (operation == Operation::Session)
        events.insert(events.end(), {Text(kTextNotCompleted), Msg("Failed to import 1 of 1 sessions (session 1)")});
    else if (c.outcome == BlocksOutcome::BlockFailed)
        events.push_back(Text(kTextNotCompleted)); // no message, but the bar does not look finished
    if (operation != Operation::Course)
        events.push_back(kUnlock);
    return events;
}

// 13 bytes apart, so a block out of place shows.
Bytes Pattern(size_t length)
{
    Bytes bytes(length);
    for (size_t n = 0; n < length; ++n)
        bytes[n] = static_cast<uint8_t>(n * 13 + 5);
    return bytes;
}

Bytes FirmwareOfSize(uint32_t size)
{
    tools::FirmwareRecipe recipe;
    recipe.modelIndex = kModelBandA;
    recipe.seed = 3;
    recipe.bodySize = size - kNamedTrailerSize;
    tools::MadeFirmware made = tools::MakeFirmware(recipe);
    EXPECT_EQ(made.error, "");
    return made.bytes;
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BlockFrame : public testing::TestWithParam<std::tuple<Operation, FrameCase>> {
protected:
    Operation operation() const { return std::get<0>(GetParam()); }
    const FrameCase& row() const { return std::get<1>(GetParam()); }

    void Connect()
    {
        const DeviceModel& known = kKnownModels.at(kModelBandA);
        backend.Add({"/fake/watch", {known.vendorId, known.productId, known.releaseNumber},
                     [this](std::span<const uint8_t> request) { return Answer(request); }});
        ASSERT_TRUE(link.Discover());
    }

    // The watch's side: echoes, with the row's faults; for command 5 the session's size and bytes.
    std::vector<Report> Answer(std::span<const uint8_t> report)
    {
        const CommandPacket request = PacketOf(report);
        const Fault& fault = row().fault;
        if (request.phase == 1) {
            if (fault.openingUnanswered)
                return {};
            return {MakeReply(report, [&](CommandPacket& p) {
                if (request.commandCode == Command::Session)
                    p.SetFirstWord(static_cast<uint32_t>(session.size()));
                if (fault.openingArgumentChanged)
                    p.SetArgument(77);
            })};
        }
        const uint32_t block = request.Argument();
        if (static_cast<int>(block) == fault.badBlock && badLeft > 0) {
            --badLeft;
            if (fault.silent)
                return {};
            return {MakeReply(report, [](CommandPacket& p) { p.SetArgument(p.Argument() + 1); })};
        }
        if (static_cast<int>(block) == fault.removedAfter)
            Unplug();
        return {MakeReply(report, [&](CommandPacket& p) {
            if (request.commandCode != Command::Session)
                return;
            std::memset(p.payload, 0xEE, sizeof p.payload); // past the size: must be ignored
            for (size_t i = 0; i < kBlockSize && block * kBlockSize + i < session.size(); ++i)
                p.payload[i] = session[block * kBlockSize + i];
        })};
    }

    // The writers read the page's last-seen state; the download reads the watcher's flag, and
    // the page's copy goes on saying connected.
    void Unplug()
    {
        if (operation() == Operation::Session)
            watcherSaysConnected = false;
        else
            host.connected = false;
    }

    TransferResult Run()
    {
        switch (operation()) {
        case Operation::Firmware: {
            const std::string path = folder.File("firmware.bin");
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
            return WriteFirmware(link, path, host);
        }
        case Operation::Course:
            return SendCourseImage(link, data.data(), data.size(), row().size, host);
        case Operation::Session: {
            DownloadEnvironment environment;
            environment.deviceConnected = [this] { return watcherSaysConnected.load(); };
            return DownloadPlayData(link, folder.File("play.csv"), 1, host, environment, &summary);
        }
        }
        return {};
    }

    std::vector<CommandPacket> Sent() const
    {
        std::vector<CommandPacket> packets;
        for (const Report& report : backend.handle("/fake/watch")->writes())
            packets.push_back(PacketOf(report));
        return packets;
    }

    FakeHidBackend backend;
    DeviceLink link{backend, kShortLimit};
    RecordingHost host;
    TempDir folder;
    int badLeft = 0;
    std::atomic<bool> watcherSaysConnected{true};
    Bytes data;    // what a write sends: the firmware file, or the course image's buffer
    Bytes session; // what the read receives
    DownloadSummary summary;
};

} // namespace

TEST_P(BlockFrame, SameFaultsSameOutcomes)
{
    const FrameCase& c = row();
    const uint8_t command = operation() == Operation::Firmware ? Command::Firmware
                            : operation() == Operation::Course ? Command::Course
                                                               : Command::Session;
    switch (operation()) {
    case Operation::Firmware:
        data = FirmwareOfSize(c.size);
        ASSERT_EQ(data.size(), c.size);
        break;
    case Operation::Course:
        data = Pattern(size_t{BlockCount(c.size)} * kBlockSize); // the buffer covers the last block whole
        break;
    case Operation::Session:
        session = SmallRound("P", 60); // 1248 bytes, cut to the row's size
        session.resize(c.size);
        break;
    }
    badLeft = c.fault.badTimes;
    if (c.fault.removedAfter == kFromTheStart)
        Unplug();
    Connect();

    const TransferResult result = Run();
    const bool done = c.outcome == BlocksOutcome::Done;
    EXPECT_EQ(result.completed, done);
    const std::vector<HostEvent> expected = Expected(operation(), c);
    EXPECT_EQ(host.events(), expected);
    EXPECT_FALSE(host.locked());
    const bool messageSaidIt = std::any_of(expected.begin(), expected.end(),
                                           [](const HostEvent& e) { return e.kind == HostEvent::Message; });
    if (done || messageSaidIt)
        EXPECT_EQ(result.reason, "");
    else
        EXPECT_NE(result.reason.find(c.reasonHas), std::string::npos) << result.reason;

    // The opening exchange announces the size of a write; a read's selects session 0.
    const std::vector<CommandPacket> sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].commandCode, command);
    EXPECT_EQ(sent[0].phase, 1);
    EXPECT_EQ(sent[0].Argument(), 0u);
    EXPECT_EQ(sent[0].FirstWord(), operation() == Operation::Session ? 0u : c.size);
    std::vector<uint32_t> blocks;
    for (size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].commandCode, command);
        EXPECT_EQ(sent[i].phase, 0);
        blocks.push_back(sent[i].Argument());
    }
    EXPECT_EQ(blocks, c.blocksSent);

    if (operation() == Operation::Session) {
        // Read whole or left out; the bytes past the size in the last block are not in the file.
        EXPECT_EQ(summary.sessionsWritten, done ? 1u : 0u);
        EXPECT_EQ(Contents(folder.File("play.csv")),
                  FileStart(kModelBandA) + (done ? SessionCsv(kModelBandA, 0, session) : std::string()));
        return;
    }
    // Every attempt carries its block: the firmware's last one padded with zeros, the course
    // image's with what its buffer holds past the image.
    Bytes padded = data;
    padded.resize(size_t{BlockCount(c.size)} * kBlockSize, 0);
    for (size_t i = 1; i < sent.size(); ++i) {
        const size_t offset = size_t{sent[i].Argument()} * kBlockSize;
        EXPECT_TRUE(std::equal(sent[i].payload, sent[i].payload + kBlockSize, padded.begin() + offset))
            << "block " << sent[i].Argument();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BlockFrame,
                         testing::Combine(testing::Values(Operation::Firmware, Operation::Course, Operation::Session),
                                          testing::ValuesIn(kCases)),
                         [](const auto& info) {
                             return std::string(NameOf(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
                         });

TEST(BlockProgress, StaysExactPastThirtyTwoBits)
{
    EXPECT_EQ(BlockProgress(1, 300), 85);
    EXPECT_EQ(BlockProgress(200000, 60000000), 85); // 25600 * 200000 needs 33 bits
    EXPECT_EQ(BlockProgress(16777215, 0xFFFFFFFFu), 99);
}

TEST(BlockCount, PartBlocksCountWhole)
{
    EXPECT_EQ(BlockCount(0), 0u);
    EXPECT_EQ(BlockCount(1), 1u);
    EXPECT_EQ(BlockCount(512), 2u);
    EXPECT_EQ(BlockCount(513), 3u);
    EXPECT_EQ(BlockCount(0xFFFFFFFFu), 16777216u); // no wrap at the top
}
