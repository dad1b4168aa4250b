/*
 * Tests the play-data download against a scripted fake watch. FakeWatch answers the session-count
 * and session commands through FakeHidBackend, DeviceLink discovers it, and DownloadPlayData
 * writes the sessions to a CSV file while RecordingHost records lock, text and message events.
 * Each fixture test connects, runs, then compares the file or MemoryOutput with FileStart plus
 * SessionCsv for the sessions expected to survive, and checks which blocks were asked for.
 * Failures are scripted with silent openings or blocks, announced byte counts, a connection
 * callback, or an output that stops accepting bytes. The last tests cover the preset CSV file
 * names.
 */
#include "ConnectionState.h"
#include "CsvSections.h"
#include "DeviceLink.h"
#include "FakeHidBackend.h"
#include "MemoryOutput.h"
#include "PlayDataDownload.h"
#include "RecordingHost.h"
#include "SessionCsv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include <unistd.h>

using namespace teedesk;
using namespace teedesk::test;
using namespace std::chrono_literals;

namespace {

// Passed to DeviceLink as its limit so that the scripted silences end quickly instead of stalling
// the tests.
constexpr auto kShortLimit = 20ms;

// Indexed by the model constant in Connect, so the order must follow the models' values;
// ModelTag's tag table is indexed the same way.
const HidAttributes kAttributes[] = {{0x10C4, 0x8A3B, 1}, {0x10C4, 0x8A3B, 2}, {0x10C4, 0x8ADB, 1}};

// The watch's side of commands 4 and 5, with sessions held in memory and scripted silences.
struct FakeWatch {
    // Session bytes by index; the index is the argument the host sends when opening a session.
    std::vector<std::vector<uint8_t>> sessions;
    std::set<uint32_t> silentOpenings;               // session indices whose selection gets no reply
    // Each silent block read decrements the count, so a value of 2 leaves both attempts of a block
    // unanswered.
    std::map<std::pair<uint32_t, uint32_t>, int> silentBlocks; // (session, block) -> attempts left unanswered
    std::map<uint32_t, uint32_t> announced;          // session index -> byte count announced instead
    // One entry per report received, in arrival order; BlockReads relies on that order.
    struct Request {
        uint8_t command, phase;
        uint32_t argument, firstWord;
    };
    std::vector<Request> requests;
    // Set by each opening, even one left silent; later block reads serve this session.
    uint32_t selected = 0;

    // SessionCount replies with the number of sessions; other non-session commands get a plain
    // echo. An opening replies with the byte count, or nothing if it is scripted silent or out of
    // range. A block read replies with that block's slice of the selected session.
    FakeHidHandle::Responder Responder()
    {
        return [this](std::span<const uint8_t> report) -> std::vector<Report> {
            const CommandPacket request = PacketOf(report);
            requests.push_back({request.commandCode, request.phase, request.Argument(), request.FirstWord()});
            if (request.commandCode == Command::SessionCount)
                return {MakeReply(report, [&](CommandPacket& p) { p.SetFirstWord(static_cast<uint32_t>(sessions.size())); })};
            if (request.commandCode != Command::Session)
                return {MakeReply(report)};
            if (request.phase == 1) {
                selected = request.Argument();
                // The out-of-range case lets a caller claim more sessions than exist, as in
                // GoneWatchEndsTheLoopWhateverTheCount, without indexing past the vector.
                if (silentOpenings.count(selected) || selected >= sessions.size())
                    return {};
                // An announced count replaces the real size only in the reply; the bytes served
                // for blocks still come from sessions.
                const auto count = announced.count(selected) ? announced[selected]
                                                             : static_cast<uint32_t>(sessions[selected].size());
                return {MakeReply(report, [&](CommandPacket& p) { p.SetFirstWord(count); })};
            }
            const uint32_t block = request.Argument();
            auto silent = silentBlocks.find({selected, block});
            if (silent != silentBlocks.end() && silent->second > 0) {
                --silent->second;
                return {};
            }
            return {MakeReply(report, [&](CommandPacket& p) {
                std::memset(p.payload, 0xEE, sizeof p.payload); // past n: must be ignored
                const std::vector<uint8_t>& bytes = sessions[selected];
                // Stops at the session's end, so a final partial block leaves its tail as 0xEE
                // filler.
                for (size_t i = 0; i < kBlockSize && block * kBlockSize + i < bytes.size(); ++i)
                    p.payload[i] = bytes[block * kBlockSize + i];
            })};
        };
    }

    // Walks the log in order: an opening switches the current session, and each later non-opening
    // Session request is counted against it. Retries appear as repeated numbers, e.g. {0, 0} for
    // block 0 asked twice.
    std::vector<uint32_t> BlockReads(uint32_t session) const
    {
        std::vector<uint32_t> blocks;
        uint32_t current = 0;
        for (const Request& r : requests) {
            if (r.command == Command::Session && r.phase == 1)
                current = r.argument;
            else if (r.command == Command::Session && current == session)
                blocks.push_back(r.argument);
        }
        return blocks;
    }
};

// Hands the worker a MemoryOutput the test keeps.
class ForwardingOutput final : public CsvOutput {
public:
    // Holds a reference, so the target must outlive the worker; the fixture's memory member does.
    explicit ForwardingOutput(MemoryOutput& target) : target_(target) {}
    bool Write(std::string_view bytes) override { return target_.Write(bytes); }
    bool Close() override { return target_.Close(); }
    bool isOpen() const override { return target_.isOpen(); }

private:
    MemoryOutput& target_;
};

// A file that was never created reads as an empty string, because the failed stream yields no
// characters.
std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DownloadTest : public testing::Test {
protected:
    // An ASSERT failing here returns only from this helper; the calling test carries on.
    void Connect(uint16_t model = kModelBandA)
    {
        backend.Add({"/fake/watch", kAttributes[model], watch.Responder()});
        ASSERT_TRUE(link.Discover());
    }

    // The session count passed is always watch.sessions.size(), so tests needing another count
    // call DownloadPlayData directly.
    TransferResult Run(DownloadEnvironment environment = {})
    {
        // Only an unset callback is replaced, so a test's own deviceConnected wins over the
        // connected field.
        if (!environment.deviceConnected)
            environment.deviceConnected = [this] { return connected; };
        return DownloadPlayData(link, path, static_cast<uint32_t>(watch.sessions.size()), host, environment, &summary);
    }

    // createFile ignores the requested path, so a MemoryOutput built with a byte limit can make a
    // write fail at a chosen point.
    DownloadEnvironment IntoMemory()
    {
        DownloadEnvironment environment;
        environment.createFile = [this](const std::string&, std::string*) {
            return std::make_unique<ForwardingOutput>(memory);
        };
        return environment;
    }

    // One lock as the first event and one unlock as the last, with no second pair in between.
    void ExpectLockedThroughout() const
    {
        const auto events = host.events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front().kind, HostEvent::Lock);
        EXPECT_EQ(events.back().kind, HostEvent::Unlock);
        EXPECT_EQ(host.locks(), 1);
        EXPECT_EQ(host.unlocks(), 1);
    }

    bool CompletionShown() const { return TextShown(kTextCompleted); }

    bool TextShown(const std::string& text) const
    {
        for (const HostEvent& e : host.events())
            if (e.kind == HostEvent::Text && e.text == text)
                return true;
        return false;
    }

    // A failure is said as an error message, and the bar is not left saying "completed".
    void ExpectFailureShown(const std::string& message) const
    {
        const std::vector<HostEvent> messages = host.messages();
        ASSERT_FALSE(messages.empty());
        // Only the last message is compared, because a device-removed message may come before the
        // failure summary.
        EXPECT_EQ(messages.back(), (HostEvent{HostEvent::Message, 0, message, kCaptionError, MessageIcon::Error}));
        EXPECT_FALSE(CompletionShown());
    }

    TempDir folder;
    // Declared after folder, which must already exist when this initializer runs.
    std::string path = folder.File("play.csv");
    FakeWatch watch;
    FakeHidBackend backend;
    // Declared after backend, which the link takes at construction.
    DeviceLink link{backend, kShortLimit};
    RecordingHost host;
    DownloadSummary summary;
    MemoryOutput memory;
    // Read by the default deviceConnected callback from Run.
    bool connected = true;
};

TEST_F(DownloadTest, SessionsAreNumberedByIndexWithGapsForFailedOnes)
{
    watch.sessions = {SmallRound("One", 3), SmallRound("Two", 40), SmallRound("Three", 2), SmallRound("Four", 1)};
    watch.silentOpenings = {1};
    // Block 0 of session 2 stays silent on both attempts, so the host gives that session up.
    watch.silentBlocks[{2, 0}] = 2; // both attempts
    Connect();
    const TransferResult result = Run();
    EXPECT_FALSE(result.completed) << "two sessions are missing";
    EXPECT_EQ(Contents(path), FileStart(kModelBandA) + SessionCsv(kModelBandA, 0, watch.sessions[0]) +
                                  SessionCsv(kModelBandA, 3, watch.sessions[3]));
    EXPECT_EQ(summary.sessionsWritten, 2u);
    EXPECT_EQ(summary.sessionsLeftOut, 2u);
    EXPECT_EQ(summary.firstLeftOut, (std::vector<uint32_t>{1, 2}));
    EXPECT_FALSE(summary.writeFailed);
    EXPECT_EQ(watch.BlockReads(2), (std::vector<uint32_t>{0, 0})); // given up after two attempts
    // The message numbers sessions from 1, whereas firstLeftOut holds the 0-based indices {1, 2}.
    ExpectFailureShown("Failed to import 2 of 4 sessions (session 2, 3)");
    EXPECT_TRUE(TextShown(kTextNotCompleted));
    ExpectLockedThroughout();
}

TEST_F(DownloadTest, ByteCountsOnBlockBoundariesAndZero)
{
    std::vector<uint8_t> exact = SmallRound("E", 60);
    exact.resize(512);
    watch.sessions = {exact, {}};
    Connect();
    ASSERT_TRUE(Run().completed);
    // 512 bytes give exactly two block reads, with no extra read past the boundary.
    EXPECT_EQ(watch.BlockReads(0), (std::vector<uint32_t>{0, 1}));
    // A zero-byte session gets an opening but no block read.
    EXPECT_TRUE(watch.BlockReads(1).empty());
    // The empty session's section is expected as a head written out here, followed by SessionCsv's
    // text from its "date" column onward.
    EXPECT_EQ(Contents(path), FileStart(kModelBandA) + SessionCsv(kModelBandA, 0, exact) +
                                  "\"SESSION2\",\"20140101_000000\",\"\"\n\"GPS\"\n" +
                                  SessionCsv(kModelBandA, 1, {}).substr(SessionCsv(kModelBandA, 1, {}).find("\"date\"")));
}

TEST_F(DownloadTest, DeviceRemovedInTheMiddleOfASession)
{
    watch.sessions = {SmallRound("A", 40), SmallRound("B", 2)};
    Connect();
    int checks = 0;
    DownloadEnvironment environment;
    // Only the second check reports the watch gone: the first lets block 0 of session 0 through,
    // and every later check lets session 1 through whole.
    environment.deviceConnected = [&] { return ++checks != 2; }; // gone before block 1 of session 0, back after
    host.connected = true; // the page's cached copy says nothing of it
    EXPECT_FALSE(Run(environment).completed);
    const std::vector<HostEvent> messages = host.messages();
    // Two messages in order: the removal notice, then the failure summary.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], (HostEvent{HostEvent::Message, 0, kTextDeviceRemoved, kCaptionError, MessageIcon::Error}));
    ExpectFailureShown("Failed to import 1 of 2 sessions (session 1)");
    EXPECT_EQ(watch.BlockReads(0), (std::vector<uint32_t>{0}));
    EXPECT_EQ(summary.firstLeftOut, (std::vector<uint32_t>{0}));
    EXPECT_EQ(Contents(path), FileStart(kModelBandA) + SessionCsv(kModelBandA, 1, watch.sessions[1]));
    ExpectLockedThroughout();
}

TEST_F(DownloadTest, ReadsTheProcessWideFlagByDefault)
{
    watch.sessions = {SmallRound("A", 2)};
    Connect();
    // With no environment given, the download consults g_bDeviceConnected; at 0 no block is read.
    g_bDeviceConnected = 0;
    const TransferResult result = DownloadPlayData(link, path, 1, host);
    g_bDeviceConnected = 0;
    EXPECT_FALSE(result.completed);
    ASSERT_EQ(host.messages().size(), 2u);
    EXPECT_EQ(host.messages()[0].text, kTextDeviceRemoved);
    EXPECT_TRUE(watch.BlockReads(0).empty());
}

class ModelTag : public DownloadTest, public testing::WithParamInterface<uint16_t> {};

TEST_P(ModelTag, FileStartsWithTheTagOfTheModelConnected)
{
    watch.sessions = {SmallRound("A", 2)};
    Connect(GetParam());
    ASSERT_TRUE(Run().completed);
    const char* tags[] = {"", "\"bandF\"\n", "\"bandA\"\n"};
    // Length 3 for the byte-order mark, then the model's tag line, then the 10 characters of
    // "SESSION1" with its quotes.
    EXPECT_EQ(Contents(path).substr(0, 3 + std::strlen(tags[GetParam()]) + 10),
              "\xEF\xBB\xBF" + std::string(tags[GetParam()]) + "\"SESSION1\"");
}

INSTANTIATE_TEST_SUITE_P(Models, ModelTag, testing::Values(kModelPin, kModelBandF, kModelBandA));

TEST_F(DownloadTest, EverySessionFailingLeavesTheFileStartAndSaysSo)
{
    watch.sessions = {SmallRound("A", 2), SmallRound("B", 2)};
    watch.silentOpenings = {0, 1};
    Connect(kModelBandF);
    EXPECT_FALSE(Run().completed);
    // When no session survives, the file keeps only the byte-order mark and the tag line.
    EXPECT_EQ(Contents(path), "\xEF\xBB\xBF\"bandF\"\n");
    ExpectFailureShown("Failed to import 2 of 2 sessions (session 1, 2)");
    EXPECT_TRUE(TextShown(kTextNotCompleted));
}

// A watch claiming 0xFFFFFFFF sessions, then pulled out: the run ends at the first failed
// opening instead of trying (and listing) four billion of them.
TEST_F(DownloadTest, GoneWatchEndsTheLoopWhateverTheCount)
{
    watch.sessions = {SmallRound("A", 2)};
    Connect();
    watch.silentOpenings = {0};
    // Cleared after Connect, so the discovery succeeds but the first silent opening is taken as a
    // removal.
    connected = false;
    DownloadEnvironment environment;
    environment.deviceConnected = [this] { return connected; };
    const TransferResult result = DownloadPlayData(link, path, 0xFFFFFFFFu, host, environment, &summary);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(watch.requests.size(), 1u) << "one opening, then the loop ends";
    // Every claimed session counts as left out, yet only kListedLeftOut indices are kept, and the
    // message ends its list with "...".
    EXPECT_EQ(summary.sessionsLeftOut, 0xFFFFFFFFu);
    EXPECT_EQ(summary.firstLeftOut.size(), DownloadSummary::kListedLeftOut);
    ExpectFailureShown(
        "Failed to import 4294967295 of 4294967295 sessions (session 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, "
        "16, 17, 18, 19, 20, ...)");
    ExpectLockedThroughout();
}

// Silent openings while the watch still counts as connected are left out one by one, as before.
TEST_F(DownloadTest, FailedOpeningWithTheWatchThereGoesOn)
{
    watch.sessions = {SmallRound("A", 2), SmallRound("B", 2), SmallRound("C", 2)};
    watch.silentOpenings = {0, 1};
    Connect();
    EXPECT_FALSE(Run().completed);
    EXPECT_EQ(summary.sessionsWritten, 1u);
    EXPECT_EQ(summary.firstLeftOut, (std::vector<uint32_t>{0, 1}));
}

TEST_F(DownloadTest, FileThatCannotBeCreatedEndsAtOnce)
{
    watch.sessions = {SmallRound("A", 2)};
    Connect();
    // The subfolder does not exist, so creation fails before any request reaches the watch.
    path = folder.File("missing/play.csv");
    const TransferResult result = Run();
    EXPECT_FALSE(result.completed);
    EXPECT_NE(result.reason.find("cannot create"), std::string::npos) << result.reason;
    EXPECT_TRUE(watch.requests.empty());
    ExpectFailureShown(kTextPlayDataCreateFailed);
    ExpectLockedThroughout();
    // Just three events: the lock, the error message and the unlock.
    EXPECT_EQ(host.events().size(), 3u);
}

TEST_F(DownloadTest, FailedTagLineEndsLikeAFailedCreation)
{
    watch.sessions = {SmallRound("A", 2)};
    Connect(kModelBandA);
    // Five bytes cannot hold the byte-order mark plus the bandA tag line, so the head fails before
    // any session is read.
    memory = MemoryOutput(5);
    const TransferResult result = Run(IntoMemory());
    EXPECT_FALSE(result.completed);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_TRUE(watch.requests.empty());
    EXPECT_EQ(memory.closes, 1);
    ExpectFailureShown(kTextPlayDataWriteFailed);
    ExpectLockedThroughout();
}

// The file's buffer must not hide a start that never reached the disk: no session is read.
TEST_F(DownloadTest, FileStartThatCannotReachTheDiskEndsBeforeAnySession)
{
    // /dev/full opens for writing but refuses every write, so the failure shows only once the
    // buffered head is flushed.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    watch.sessions = {SmallRound("A", 2)};
    Connect(kModelPin); // no tag line: the byte-order mark alone
    path = "/dev/full";
    const TransferResult result = Run();
    EXPECT_FALSE(result.completed);
    EXPECT_TRUE(watch.requests.empty());
    ExpectFailureShown(kTextPlayDataWriteFailed);
    ExpectLockedThroughout();
}

TEST_F(DownloadTest, FailedWriteInASectionStopsTheFileButNotTheLoop)
{
    watch.sessions = {SmallRound("A", 20), SmallRound("B", 20), SmallRound("C", 20)};
    Connect(kModelPin);
    const std::string first = SessionCsv(kModelPin, 0, watch.sessions[0]);
    // Three bytes of mark, all of session 0's section, then 200 more bytes, which end inside
    // session 1's section.
    memory = MemoryOutput(3 + first.size() + 200); // inside session 2's GPS lines
    EXPECT_FALSE(Run(IntoMemory()).completed);
    EXPECT_EQ(memory.closes, 1);
    // The output keeps exactly the bytes up to its limit: session 1's section is cut there and
    // session 2 never appears.
    EXPECT_EQ(memory.text, "\xEF\xBB\xBF" + (first + SessionCsv(kModelPin, 1, watch.sessions[1])).substr(0, first.size() + 200));
    EXPECT_FALSE(watch.BlockReads(2).empty()) << "the remaining sessions are still read";
    EXPECT_TRUE(summary.writeFailed);
    EXPECT_EQ(summary.sessionsWritten, 1u);
    ExpectFailureShown(kTextPlayDataWriteFailed);
    EXPECT_TRUE(TextShown(kTextNotCompleted));
    ExpectLockedThroughout();
}

TEST_F(DownloadTest, ImplausibleByteCountSkipsTheSession)
{
    watch.sessions = {SmallRound("A", 2), SmallRound("B", 2), SmallRound("C", 2)};
    // Both counts are turned down at the opening, so these sessions get no block read.
    watch.announced[0] = kMaxSessionBytes + 1;
    watch.announced[1] = 0xFFFFFFFFu;
    Connect();
    EXPECT_FALSE(Run().completed);
    EXPECT_TRUE(watch.BlockReads(0).empty());
    EXPECT_TRUE(watch.BlockReads(1).empty());
    EXPECT_EQ(summary.firstLeftOut, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(Contents(path), FileStart(kModelBandA) + SessionCsv(kModelBandA, 2, watch.sessions[2]));
}

TEST_F(DownloadTest, CountSessionsAsksCommandFourWithZero)
{
    watch.sessions.resize(7);
    Connect();
    EXPECT_EQ(CountSessions(link), 7u);
    ASSERT_EQ(watch.requests.size(), 1u);
    EXPECT_EQ(watch.requests[0].command, Command::SessionCount);
    EXPECT_EQ(watch.requests[0].phase, 1);
    EXPECT_EQ(watch.requests[0].argument, 0u);
    EXPECT_EQ(watch.requests[0].firstWord, 0u);
    link.Close();
    // After Close the count exchange cannot run, so no count is returned.
    EXPECT_EQ(CountSessions(link), std::nullopt);
}

TEST(PresetName, LocalTimeAsDigits)
{
    std::tm time{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 2016-05-12.
    time.tm_year = 116;
    time.tm_mon = 4;
    time.tm_mday = 12;
    time.tm_hour = 9;
    time.tm_min = 30;
    time.tm_sec = 5;
    EXPECT_EQ(PresetCsvFileName(time), "20160512_093005.csv");
    // A second argument adds its number as a suffix before the extension.
    EXPECT_EQ(PresetCsvFileName(time, 2), "20160512_093005_2.csv");
}

TEST(PresetName, NeverNamesAnExistingFile)
{
    std::tm time{};
    time.tm_year = 116;
    time.tm_mday = 1;
    TempDir folder;
    struct Case {
        std::vector<const char*> present;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "20160101_000000.csv"},
        {{"20160101_000000.csv"}, "20160101_000000_2.csv"},
        {{"20160101_000000.csv", "20160101_000000_2.csv"}, "20160101_000000_3.csv"},
        {{"20160101_000000_2.csv"}, "20160101_000000.csv"}, // the first free one
    };
    for (const Case& c : cases) {
        // A fresh folder per case, so the files of one case never affect the next.
        TempDir here;
        for (const char* name : c.present)
            std::ofstream(here.File(name)) << "a round\n";
        // The last case shows the search takes the first free name, not the suffix after the
        // highest one present.
        EXPECT_EQ(FreePresetCsvFileName(here.path(), time), c.expected);
    }
#ifndef _WIN32 // symbolic links are a privilege there
    // A dangling symbolic link names something too: writing through it would create its target.
    ASSERT_EQ(symlink("/nonexistent/elsewhere.csv", folder.File("20160101_000000.csv").c_str()), 0);
    // A dangling link counts as taken, so the base name is skipped even though its target does not
    // exist.
    EXPECT_EQ(FreePresetCsvFileName(folder.path(), time), "20160101_000000_2.csv");
#endif
}

} // namespace
