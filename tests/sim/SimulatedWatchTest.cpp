// The simulated watch through the real link, on whichever bus the test bus is.

#include "DeviceLink.h"
#include "SimulatedWatch.h"
#include "TempDir.h"
#include "TestBus.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

using namespace teedesk;
using namespace teedesk::sim;
using namespace std::chrono_literals;

namespace {

// Reply time limit given to every DeviceLink here; the LateOnce fault replies 100 ms past it.
constexpr std::chrono::milliseconds kLimit{300};

// Byte i is i * 7 + salt + i / 256, taken modulo 256; the i / 256 term shifts each 256-byte
// stretch by one, so byte 0 is salt while byte 256 is salt + 1, and a block that lands in the
// wrong place shows up.
std::vector<uint8_t> Pattern(size_t size, uint8_t salt)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + salt + i / 256);
    return bytes;
}

// Reads a whole file as bytes; a missing file gives an empty vector.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Plugs one simulated watch into a private test bus and has the link discover it before any test
// step runs. Members are built in declaration order, so the bus, store, backend and link exist
// before the constructor body makes the watch, and the watch is destroyed first.
class WatchFixture {
public:
    explicit WatchFixture(WatchOptions options)
    {
        // Without a store directory of its own, the watch saves received images into this
        // fixture's temporary folder.
        if (options.storeDirectory.empty())
            options.storeDirectory = store.path();
        // Read before options is moved into the watch.
        const uint16_t model = options.modelIndex;
        watch = bus.Watch(DefaultSocketName(model), std::move(options));
        EXPECT_TRUE(watch->Plug());
        EXPECT_TRUE(link.Discover());
    }

    // Sends the whole image as the writers do: opening, then every block once, in order.
    bool WriteAll(uint8_t command, const std::vector<uint8_t>& image, size_t blocks = SIZE_MAX)
    {
        if (!link.OpeningExchange(command, 0, static_cast<uint32_t>(image.size())))
            return false;
        // Rounds up, so 1000 bytes make four blocks and the last one is zero-padded by the block's
        // initializer.
        const size_t total = (image.size() + kBlockSize - 1) / kBlockSize;
        // blocks caps how many are sent so a transfer can be left unfinished; the default sends
        // them all.
        for (size_t i = 0; i < std::min(total, blocks); ++i) {
            uint8_t block[kBlockSize] = {};
            std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(i * kBlockSize),
                        std::min(kBlockSize, image.size() - i * kBlockSize), block);
            // Block numbers start at 0 and go up by one, and the first refused block stops the
            // transfer.
            if (!link.WriteBlock(command, block, static_cast<uint32_t>(i)))
                return false;
        }
        return true;
    }

    test::TestBus bus;
    test::TempDir store;
    std::unique_ptr<HidBackend> backend = bus.Backend();
    DeviceLink link{*backend, kLimit};
    std::unique_ptr<SimulatedWatch> watch;
};

WatchOptions Options(uint16_t model, std::vector<std::vector<uint8_t>> sessions = {})
{
    WatchOptions options;
    options.modelIndex = model;
    options.sessions = std::move(sessions);
    return options;
}

class EveryModel : public testing::TestWithParam<uint16_t> {};

INSTANTIATE_TEST_SUITE_P(Models, EveryModel, testing::Values(kModelPin, kModelBandF, kModelBandA),
                         [](const auto& info) { return std::to_string(info.param); });

} // namespace

TEST_P(EveryModel, IsFoundAsItsModelAndAnswersIdentityWithItsRecord)
{
    WatchFixture fixture(Options(GetParam()));
    // Discovery alone must report the model the watch was built as.
    EXPECT_EQ(fixture.link.model().modelIndex, GetParam());
    EXPECT_TRUE(fixture.link.Identify());

    std::array<uint8_t, kBlockSize> payload{};
    ASSERT_TRUE(fixture.link.ReadBlock(Command::Identity, 0, payload.data()));
    // The first 76 bytes of the identity block must match the encoded record of the watch's model;
    // the rest of the block is not checked.
    std::array<uint8_t, 76> record{};
    EncodeModelRecord(kKnownModels[GetParam()], record.data());
    EXPECT_TRUE(std::equal(record.begin(), record.end(), payload.begin()));
}

TEST_P(EveryModel, VersionBytesComeFromTheOptions)
{
    WatchOptions options = Options(GetParam());
    // Six different values, so each byte position below can be told apart.
    options.firmwareMinor = 21, options.firmwareMajor = 3, options.firmwareThird = 7;
    options.bluetoothMinor = 4, options.bluetoothMajor = 5, options.bluetoothThird = 6;
    WatchFixture fixture(options);

    std::array<uint8_t, kBlockSize> payload{};
    ASSERT_TRUE(fixture.link.ReadBlock(Command::Version, 0, payload.data()));
    // Firmware minor and major land at bytes 2 and 3 and the third firmware number at 15;
    // Bluetooth minor and major land at 16 and 17 and the third Bluetooth number at 14.
    EXPECT_EQ(payload[2], 21);
    EXPECT_EQ(payload[3], 3);
    EXPECT_EQ(payload[15], 7);
    EXPECT_EQ(payload[16], 4);
    EXPECT_EQ(payload[17], 5);
    EXPECT_EQ(payload[14], 6);
}

TEST_P(EveryModel, ServesSessionsBlockByBlockZeroPadded)
{
    // One session longer than a block, one filling exactly two blocks, and one empty.
    const std::vector<std::vector<uint8_t>> sessions = {Pattern(600, 1), Pattern(512, 2), {}};
    WatchFixture fixture(Options(GetParam(), sessions));
    DeviceLink& link = fixture.link;

    // The opening exchange for the session count returns the number of sessions.
    EXPECT_EQ(link.OpeningExchange(Command::SessionCount, 0, 0), 3u);
    for (uint32_t index = 0; index < sessions.size(); ++index) {
        const std::vector<uint8_t>& session = sessions[index];
        // Opening a session returns its size in bytes.
        ASSERT_EQ(link.OpeningExchange(Command::Session, index, 0), session.size());
        std::vector<uint8_t> read;
        // Reads only the blocks the size needs; the empty session reads none, so its checks pass
        // on an empty buffer.
        for (uint32_t k = 0; k * kBlockSize < session.size(); ++k) {
            std::array<uint8_t, kBlockSize> block{};
            ASSERT_TRUE(link.ReadBlock(Command::Session, k, block.data()));
            read.insert(read.end(), block.begin(), block.end());
        }
        ASSERT_EQ(read.size() % kBlockSize, 0u);
        EXPECT_TRUE(std::equal(session.begin(), session.end(), read.begin()));
        // Past the session's end the last block is zero-filled; for example, 600 bytes leave 168
        // zero bytes in the third block.
        EXPECT_TRUE(std::all_of(read.begin() + static_cast<std::ptrdiff_t>(session.size()), read.end(),
                                [](uint8_t b) { return b == 0; }));
    }
}

TEST(SimulatedWatch, SessionIndexPastTheEndIsEmpty)
{
    WatchFixture fixture(Options(kModelBandA, {Pattern(300, 9)}));
    // Index 1 with only one session and the largest index both report size zero.
    EXPECT_EQ(fixture.link.OpeningExchange(Command::Session, 1, 0), 0u);
    EXPECT_EQ(fixture.link.OpeningExchange(Command::Session, 0xFFFFFFFF, 0), 0u);
    std::array<uint8_t, kBlockSize> block{};
    // Filled first, so any zeros afterwards must come from the reply; the block read belongs to
    // the last opened session, which is out of range.
    block.fill(0xEE);
    ASSERT_TRUE(fixture.link.ReadBlock(Command::Session, 0, block.data()));
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; }));
}

TEST(SimulatedWatch, RecordsEveryRequestAndEchoesTheArgument)
{
    WatchFixture fixture(Options(kModelBandF, {Pattern(300, 9)}));
    std::array<uint8_t, kBlockSize> block{};
    // Three link calls give three recorded requests, so each call here makes one request.
    EXPECT_TRUE(fixture.link.Identify());
    EXPECT_EQ(fixture.link.OpeningExchange(Command::Session, 0, 77), 300u);
    EXPECT_TRUE(fixture.link.ReadBlock(Command::Session, 1, block.data()));

    const auto requests = fixture.watch->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].command, Command::Identity);
    EXPECT_EQ(requests[1].command, Command::Session);
    // The opening is phase 1 and keeps its third argument as firstWord; the block read is phase 0
    // with the block number as its argument.
    EXPECT_EQ(requests[1].phase, 1);
    EXPECT_EQ(requests[1].firstWord, 77u);
    EXPECT_EQ(requests[2].phase, 0);
    EXPECT_EQ(requests[2].argument, 1u);
    // Clearing empties the record.
    fixture.watch->ClearRequests();
    EXPECT_TRUE(fixture.watch->requests().empty());
}

struct TransferCase {
    const char* name;
    uint8_t command;
    const char* file;
    size_t size;
};

class CompleteTransfer : public testing::TestWithParam<TransferCase> {};

// Sizes cover a last block left partly filled, an exact multiple of the block size, and a single
// byte.
INSTANTIATE_TEST_SUITE_P(Kinds, CompleteTransfer,
                         testing::Values(TransferCase{"FirmwareUneven", Command::Firmware, "firmware.bin", 1000},
                                         TransferCase{"FirmwareWhole", Command::Firmware, "firmware.bin", 512},
                                         TransferCase{"CourseUneven", Command::Course, "course.bin", 3 * 256 + 1},
                                         TransferCase{"CourseOneByte", Command::Course, "course.bin", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(CompleteTransfer, IsSavedByteExact)
{
    WatchFixture fixture(Options(kModelBandA));
    const std::vector<uint8_t> image = Pattern(GetParam().size, 3);
    ASSERT_TRUE(fixture.WriteAll(GetParam().command, image));

    // The image the watch holds in memory and the file it wrote to the store must both equal what
    // was sent, and no .part file may be left over.
    const auto received =
        GetParam().command == Command::Firmware ? fixture.watch->ReceivedFirmware() : fixture.watch->ReceivedCourse();
    EXPECT_EQ(received, image);
    EXPECT_EQ(ReadFile(fixture.store.File(GetParam().file)), image);
    EXPECT_FALSE(std::filesystem::exists(fixture.store.File(std::string(GetParam().file) + ".part")));
}

TEST(SimulatedWatch, RepeatedBlockIsTakenAgain)
{
    WatchFixture fixture(Options(kModelBandA));
    std::vector<uint8_t> image = Pattern(700, 5);
    // Opens a 700-byte course transfer: blocks 0 and 1 are full and block 2 carries 188 bytes.
    ASSERT_TRUE(fixture.link.OpeningExchange(Command::Course, 0, 700));
    std::array<uint8_t, kBlockSize> block{};
    ASSERT_TRUE(fixture.link.WriteBlock(Command::Course, image.data(), 0));
    // block is all zeros here; the watch must keep the later copy of block 1.
    ASSERT_TRUE(fixture.link.WriteBlock(Command::Course, block.data(), 1)); // garbled first try
    ASSERT_TRUE(fixture.link.WriteBlock(Command::Course, image.data() + 256, 1));
    // block still holds zeros, so past its first 188 bytes it stays zero, as WriteAll would pad
    // it.
    std::copy_n(image.begin() + 512, 700 - 512, block.begin());
    ASSERT_TRUE(fixture.link.WriteBlock(Command::Course, block.data(), 2));
    EXPECT_EQ(fixture.watch->ReceivedCourse(), image);
}

TEST(SimulatedWatch, IncompleteTransfersAreNeverSaved)
{
    WatchFixture fixture(Options(kModelBandA));
    const std::vector<uint8_t> first = Pattern(800, 1);
    // A full transfer comes first, so there is a saved image for the broken transfers to leave in
    // place.
    ASSERT_TRUE(fixture.WriteAll(Command::Firmware, first));

    // Stopped after two of four blocks, then a new transfer that skips a block.
    ASSERT_TRUE(fixture.WriteAll(Command::Firmware, Pattern(1000, 2), 2));
    // 600 bytes make three blocks; block 2 arrives before block 1, so the blocks are out of order
    // even though all three are sent.
    ASSERT_TRUE(fixture.link.OpeningExchange(Command::Firmware, 0, 600));
    std::array<uint8_t, kBlockSize> block{};
    for (uint32_t i : {0u, 2u, 1u, 2u})
        ASSERT_TRUE(fixture.link.WriteBlock(Command::Firmware, block.data(), i));

    // Only the first, complete image survives.
    EXPECT_EQ(fixture.watch->ReceivedFirmware(), first);
    EXPECT_EQ(ReadFile(fixture.store.File("firmware.bin")), first);
    // No course transfer took place, so no course file exists.
    EXPECT_FALSE(std::filesystem::exists(fixture.store.File("course.bin")));
}

TEST(SimulatedWatch, UnplugAfterBlockCutsTheTransfer)
{
    WatchOptions options = Options(kModelBandA);
    // Blocks 0 and 1 are acknowledged and then the watch unplugs, so block 2 fails.
    options.faults.unplugAfterBlock = 1;
    WatchFixture fixture(options);
    const std::vector<uint8_t> image = Pattern(1024, 4);
    ASSERT_TRUE(fixture.link.OpeningExchange(Command::Firmware, 0, 1024));
    EXPECT_TRUE(fixture.link.WriteBlock(Command::Firmware, image.data(), 0));
    EXPECT_TRUE(fixture.link.WriteBlock(Command::Firmware, image.data() + 256, 1));
    EXPECT_FALSE(fixture.link.WriteBlock(Command::Firmware, image.data() + 512, 2));

    // The unplug may finish after the failed reply, so this waits up to 100 times 10 ms for it.
    for (int i = 0; i < 100 && fixture.watch->plugged(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(fixture.watch->plugged());
    // Unplugging removes the socket path, and nothing of the cut transfer is kept.
    EXPECT_FALSE(std::filesystem::exists(fixture.watch->path()));
    EXPECT_TRUE(fixture.watch->ReceivedFirmware().empty());
    EXPECT_FALSE(std::filesystem::exists(fixture.store.File("firmware.bin")));

    // Plugged in again, the fault has been spent and a whole transfer goes through.
    fixture.link.Close();
    ASSERT_TRUE(fixture.watch->Plug());
    ASSERT_TRUE(fixture.link.Discover());
    ASSERT_TRUE(fixture.WriteAll(Command::Firmware, image));
    EXPECT_EQ(ReadFile(fixture.store.File("firmware.bin")), image);
}

struct FaultCase {
    const char* name;
    Faults faults;
    uint8_t command;
    bool firstAttempt;
    bool secondAttempt;
};

// Builds a Faults value from its defaults with one change applied, so each table row names only
// what it sets.
Faults With(auto change)
{
    Faults faults;
    change(faults);
    return faults;
}

class FaultThroughLink : public testing::TestWithParam<FaultCase> {};

// Each row gives the faults and the expected result of two tries at block 0. A fault set to happen
// once fails only the first try, an always fault fails both, and CrcLowByteFirst, WrongCommand and
// ShortReply fail both. A fault aimed at block 1, or at identity, leaves the other requests alone.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultThroughLink,
    testing::Values(
        FaultCase{"None", {}, Command::Session, true, true},
        FaultCase{"DirectionTwo", With([](Faults& f) { f.directionTwo = true; }), Command::Session, true, true},
        FaultCase{"BadCrcOnce", With([](Faults& f) { f.badCrcOnBlock = 0; }), Command::Session, false, true},
        FaultCase{"BadCrcOnceWrite", With([](Faults& f) { f.badCrcOnBlock = 0; }), Command::Firmware, false, true},
        FaultCase{"BadCrcOtherBlock", With([](Faults& f) { f.badCrcOnBlock = 1; }), Command::Session, true, true},
        FaultCase{"BadCrcAlways", With([](Faults& f) { f.badCrcOnBlock = 0, f.badCrcAlways = true; }), Command::Course,
                  false, false},
        FaultCase{"CrcLowByteFirst", With([](Faults& f) { f.crcLowByteFirst = true; }), Command::Session, false, false},
        FaultCase{"WrongCommand", With([](Faults& f) { f.wrongCommandEcho = true; }), Command::Session, false, false},
        FaultCase{"WrongArgumentOnce", With([](Faults& f) { f.wrongArgumentOnBlock = 0; }), Command::Firmware, false,
                  true},
        FaultCase{"WrongArgumentAlways",
                  With([](Faults& f) { f.wrongArgumentOnBlock = 0, f.wrongArgumentAlways = true; }), Command::Session,
                  false, false},
        FaultCase{"ShortReply", With([](Faults& f) { f.shortReply = true; }), Command::Session, false, false},
        FaultCase{"LateOnce", With([](Faults& f) { f.delayPastTimeoutOnce = true, f.lateBy = kLimit + 100ms; }),
                  Command::Session, false, true},
        FaultCase{"SilentIdentity", With([](Faults& f) { f.silentIdentity = true; }), Command::Identity, false, false},
        FaultCase{"SilentIdentityOnly", With([](Faults& f) { f.silentIdentity = true; }), Command::Session, true,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// Block 0 of a transfer (or the identity read), tried twice as the block loops do.
TEST_P(FaultThroughLink, DecidesTheBlockOutcome)
{
    const FaultCase& row = GetParam();
    WatchFixture fixture(Options(kModelBandA, {Pattern(1000, 6)}));
    DeviceLink& link = fixture.link;
    // Identity has no opening exchange; the other commands open a 1000-byte transfer first.
    if (row.command != Command::Identity) {
        ASSERT_TRUE(link.OpeningExchange(row.command, 0, 1000));
    }
    // Set after the opening, so only the block tries meet the faults.
    fixture.watch->SetFaults(row.faults);

    // Nonzero contents give the writes a payload to send.
    std::array<uint8_t, kBlockSize> block = {1, 2, 3};
    // Session and identity are reads; firmware and course are writes.
    auto attempt = [&] {
        return row.command == Command::Session || row.command == Command::Identity
                   ? link.ReadBlock(row.command, 0, block.data())
                   : link.WriteBlock(row.command, block.data(), 0);
    };
    EXPECT_EQ(attempt(), row.firstAttempt);
    EXPECT_EQ(attempt(), row.secondAttempt);
}

TEST(SimulatedWatch, RefusedOpenIsSkippedAsBusy)
{
    test::TestBus bus;
    const auto backend = bus.Backend();
    // The link exists before the watch is plugged in.
    DeviceLink link(*backend, kLimit);
    WatchOptions options = Options(kModelPin);
    // The watch plugs in but refuses to be opened.
    options.faults.refuseOpen = true;
    const auto watch = bus.Watch("a.hid", options);
    ASSERT_TRUE(watch->Plug());
    EXPECT_FALSE(link.Discover());
    // Discovery fails and reports the refusal as Busy.
    EXPECT_EQ(link.lastOpenError(), HidOpenError::Busy);

    // With the faults cleared, the same watch is found.
    watch->SetFaults({});
    EXPECT_TRUE(link.Discover());
}

TEST(SimulatedWatch, UnknownModelDoesNotPlug)
{
    test::TestBus bus;
    // Model index 7 is not a known model, so Plug fails without making a socket file, and the
    // backend lists no device.
    const auto watch = bus.Watch("x.hid", Options(7));
    EXPECT_FALSE(watch->Plug());
    EXPECT_FALSE(std::filesystem::exists(bus.File("x.hid")));
    const auto backend = bus.Backend();
    EXPECT_TRUE(backend->Enumerate().empty());
}

TEST(SimulatedWatch, UnplugEndsALongReplyDelay)
{
    WatchOptions options = Options(kModelBandA);
    // Far longer than kLimit, so only the unplug can end the wait sooner.
    options.replyDelay = 10s;
    WatchFixture fixture(options);
    // Unplugs while the read is waiting for its delayed reply.
    std::thread unplugger([&] {
        std::this_thread::sleep_for(50ms);
        fixture.watch->Unplug();
    });
    std::array<uint8_t, kBlockSize> block{};
    // The read fails instead of returning data.
    EXPECT_FALSE(fixture.link.ReadBlock(Command::Version, 0, block.data()));
    unplugger.join(); // returns long before the delay would have run out
    EXPECT_FALSE(fixture.watch->plugged());
}

