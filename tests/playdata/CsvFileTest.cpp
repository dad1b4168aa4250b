/*
 * Exercises CsvFile's buffered writing and its closing rules. Creation truncates an existing file
 * and reports a reason when it fails, a write larger than the buffer still lands whole, and a
 * second Close repeats the first one's outcome. On /dev/full a failure sticks once seen: later
 * writes and the close fail, and bytes still held in the buffer surface as a failed Flush or
 * Close. A descriptor handed in with false stays open after Close, and one Cp932Converter case
 * list covers kana, kanji and invalid bytes.
 */
#include "Cp932Converter.h"
#include "CsvFile.h"
#include "SystemFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <unistd.h>

using namespace teedesk;
using namespace teedesk::test;

namespace {

// Binary mode keeps the bytes untranslated; a file that cannot be opened reads as an empty string.
std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CsvFile, TruncatesAnExistingFileAndClosesOnce)
{
    TempDir folder;
    const std::string path = folder.File("out.csv");
    // If Create did not truncate, the tail of this longer old text would remain after the new
    // bytes.
    std::ofstream(path) << "an older and longer file";
    auto file = CsvFile::Create(path);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->Write("ab"));
    EXPECT_TRUE(file->Write(std::string(200000, 'c'))); // larger than the buffer
    EXPECT_TRUE(file->Close());
    EXPECT_FALSE(file->isOpen());
    // A second Close on a closed file still reports success, while a Write after it fails.
    EXPECT_TRUE(file->Close());
    EXPECT_FALSE(file->Write("late"));
    EXPECT_EQ(Contents(path), "ab" + std::string(200000, 'c'));
}

TEST(CsvFile, CreationFailureGivesTheReason)
{
    std::string error;
    EXPECT_FALSE(CsvFile::Create("/nonexistent-folder/out.csv", &error));
    EXPECT_FALSE(error.empty());
}

TEST(CsvFile, AFullDiskFailsLaterWritesAndTheClose)
{
    // /dev/full opens normally but rejects every write for lack of space, so Create succeeds
    // wherever the device exists.
    auto file = CsvFile::Create("/dev/full");
    if (!file)
        GTEST_SKIP() << "no /dev/full";
    bool failed = false;
    // The buffer hides early failures, so writing goes on, up to a million bytes, until a Write
    // reports the error.
    for (int line = 0; line < 10000 && !failed; ++line)
        failed = !file->Write(std::string(100, 'x'));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(file->Write("x"));
    EXPECT_FALSE(file->Close());
    EXPECT_FALSE(file->Close());
}

TEST(CsvFile, BufferedBytesThatCannotBeFlushedFailTheClose)
{
    auto file = CsvFile::Create("/dev/full");
    if (!file)
        GTEST_SKIP() << "no /dev/full";
    // These few bytes stay in the buffer, so Write succeeds and only the flush inside Close meets
    // the full device.
    EXPECT_TRUE(file->Write("buffered"));
    EXPECT_FALSE(file->Close());
}

TEST(CsvFile, FlushReportsWhatTheBufferHid)
{
    auto file = CsvFile::Create("/dev/full");
    if (!file)
        GTEST_SKIP() << "no /dev/full";
    EXPECT_TRUE(file->Write("\xEF\xBB\xBF"));
    EXPECT_FALSE(file->Flush());
    EXPECT_FALSE(file->Write("more"));
}

// Its owner syncs the descriptor before the rename, so closing the CSV file leaves it open.
TEST(CsvFile, BorrowedDescriptorStaysOpenForItsOwner)
{
    TempDir folder;
    const std::string path = folder.File("out.csv");
    const int descriptor = SystemFile::OpenToWrite(path);
    ASSERT_GE(descriptor, 0);
    {
        // false makes the descriptor borrowed, so Close leaves it to its owner.
        CsvFile file(descriptor, false);
        EXPECT_TRUE(file.Write("line\n"));
        EXPECT_TRUE(file.Close());
    }
    SystemFile::Facts facts;
    // Describe succeeding after the CsvFile left scope shows the descriptor is still open.
    EXPECT_TRUE(SystemFile::Describe(descriptor, facts)) << "the descriptor was closed under its owner";
    EXPECT_EQ(::close(descriptor), 0);
    EXPECT_EQ(Contents(path), "line\n");
}

TEST(Cp932, KanaKanjiAndInvalidBytes)
{
    Cp932Converter converter;
    ASSERT_TRUE(converter.isOpen());
    const std::pair<std::string, std::string> cases[] = {
        {"plain ASCII, \"quoted\"\n", "plain ASCII, \"quoted\"\n"},
        {"\x82\xA0\x83\x41\x93\x8C\x8B\x9E", "あア東京"},
        {"\xB1\xDD", "ｱﾝ"},
        {"\x80", "\xC2\x80"},
        {"x\xA0y", "x\xEF\xA3\xB0y"}, // U+F8F0
        {"\x1A\x1C\x7F", "\x1A\x1C\x7F"},
        {"\x81\"", "\xEF\xBF\xBD\""}, // a lead byte without its trail byte keeps the next character
        {"\x85\x40", "\xEF\xBF\xBD@"}, // unassigned pair: only the lead byte is invalid
    };
    // Each case appends after "kept:" and must convert without error, invalid bytes included.
    for (const auto& [input, expected] : cases) {
        std::string out = "kept:";
        EXPECT_TRUE(converter.AppendUtf8(input, out));
        EXPECT_EQ(out, "kept:" + expected);
    }
}

} // namespace
