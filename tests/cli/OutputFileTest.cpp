/*
 * Tests OutputFile, which writes into a temporary file and puts it under the requested name only
 * when it is committed. Open hands back a descriptor for the temporary file and WriteAllBytes
 * fills it. Destroying the object without a commit removes the temporary file and leaves any
 * earlier file and its mode untouched. WriteWhole does open, write and commit in one call. The
 * tests also cover writing through a symbolic link, writing devices in place, recognising the
 * input file by identity, and CommitAsNew choosing a name that no other file took meanwhile.
 */
#include "OutputFile.h"
#include "SystemFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using teedesk::cli::OutputFile;

namespace {

// Binary mode, so carriage returns and high bytes come back exactly as written.
std::string Read(const std::string& path)
{
    std::ifstream in(teedesk::SystemFile::Path(path), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Counts every entry, including a stray temporary file, so a leftover shows as one entry too many.
size_t EntriesIn(const std::string& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

TEST(OutputFile, NewFileAppearsOnlyWhenCommitted)
{
    teedesk::test::TempDir folder;
    const std::string path = folder.File("out.csv");
    {
        OutputFile file(path);
        const int descriptor = file.Open();
        ASSERT_GE(descriptor, 0);
        ASSERT_TRUE(teedesk::cli::WriteAllBytes(descriptor, "half", 4));
        // While the object is open, nothing yet exists under the requested name.
        EXPECT_FALSE(std::filesystem::exists(path)) << "a partial file stands under the name asked for";
    } // not committed: as a failed write leaves it
    EXPECT_FALSE(std::filesystem::exists(path));
    // Zero entries means the destructor removed the uncommitted temporary file as well.
    EXPECT_EQ(EntriesIn(folder.path()), 0u) << "the temporary file was left behind";

    ASSERT_TRUE(OutputFile::WriteWhole(path, "whole", 5));
    EXPECT_EQ(Read(path), "whole");
    // One entry means WriteWhole renamed its temporary file rather than leaving it beside the
    // result.
    EXPECT_EQ(EntriesIn(folder.path()), 1u);
}

TEST(OutputFile, FailureKeepsTheOldFileAndItsMode)
{
    teedesk::test::TempDir folder;
    const std::string path = folder.File("東コース.bin");
    ASSERT_TRUE(OutputFile::WriteWhole(path, "old", 3));
#ifndef _WIN32 // Windows has no mode bits to keep
    // The earlier file gets mode 0640 so that the replacement at the end can be checked to carry
    // the same mode.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
#endif
    {
        OutputFile file(path);
        const int descriptor = file.Open();
        ASSERT_GE(descriptor, 0);
        ASSERT_TRUE(teedesk::cli::WriteAllBytes(descriptor, "half", 4));
    }
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(EntriesIn(folder.path()), 1u) << "the temporary file was left behind";

    // Seven bytes, including a CRLF and bytes 0x1A and 0xFF, which must reach the file unaltered.
    ASSERT_TRUE(OutputFile::WriteWhole(path, "new\r\n\x1a\xff", 7));
    EXPECT_EQ(Read(path), "new\r\n\x1a\xff");
    EXPECT_EQ(EntriesIn(folder.path()), 1u);
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file-type
    // bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
#endif
}

#ifndef _WIN32 // symbolic links and device nodes are Linux's
TEST(OutputFile, SymbolicLinkKeepsPointingAtTheReplacedFile)
{
    teedesk::test::TempDir folder;
    const std::string target = folder.File("rounds.gpx");
    const std::string link = folder.File("latest.gpx");
    ASSERT_TRUE(OutputFile::WriteWhole(target, "1", 1));
    std::filesystem::create_symlink(target, link);
    // Writing through the link must change the target's content and leave the link itself a
    // symbolic link.
    ASSERT_TRUE(OutputFile::WriteWhole(link, "2", 1));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Read(target), "2");
}

TEST(OutputFile, DeviceIsWrittenInPlaceAndItsFailureReported)
{
    // Every write to /dev/full fails with no space left, which lets the test see that WriteWhole
    // reports a failed write.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    EXPECT_FALSE(OutputFile::WriteWhole("/dev/full", "x", 1));
    struct stat info {};
    ASSERT_EQ(stat("/dev/full", &info), 0);
    // A character device still here shows the write went into the node in place, not through a
    // temporary file renamed over it.
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device node was replaced by a file";
    EXPECT_TRUE(OutputFile::WriteWhole("/dev/null", "x", 1));
}
#endif

// The same file through another name is the input; another file of the folder is not (the
// file's identity, not an inode number that one system leaves at 0).
TEST(OutputFile, InputIsKnownByTheFileItself)
{
    teedesk::test::TempDir folder;
    const std::string input = folder.File("round.csv");
    const std::string other = folder.File("other.csv");
    const std::string hard = folder.File("hard.csv");
    ASSERT_TRUE(OutputFile::WriteWhole(input, "1", 1));
    ASSERT_TRUE(OutputFile::WriteWhole(other, "2", 1));
    std::filesystem::create_hard_link(input, hard);
    struct Case {
        std::string output;
        bool isInput;
    };
    // A hard link and a path with "./" in it reach the same file and count as the input; a missing
    // file and "-" do not.
    const Case cases[] = {
        {input, true}, {hard, true}, {folder.path() + "/./round.csv", true},
        {other, false}, {folder.File("missing.csv"), false}, {"-", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutputFile::IsInput(c.output, input), c.isInput) << c.output;
}

TEST(OutputFile, MissingFolderIsRefused)
{
    EXPECT_FALSE(OutputFile::WriteWhole("/nonexistent-folder/out.csv", "x", 1));
}

// Two downloads in the same second: the name is taken while this one is written, and the
// file that took it stays as it is.
TEST(OutputFile, NewNameIsNeverOneThatAppearedMeanwhile)
{
    teedesk::test::TempDir folder;
    const auto name = [&](unsigned number) { return folder.File("r" + std::to_string(number) + ".csv"); };
    OutputFile file(name(1), true);
    const int descriptor = file.Open();
    ASSERT_GE(descriptor, 0);
    ASSERT_TRUE(teedesk::cli::WriteAllBytes(descriptor, "mine", 4));
    // Another writer takes r1.csv while this file is still open and uncommitted.
    ASSERT_TRUE(OutputFile::WriteWhole(name(1), "theirs", 6)); // the other run finished first
    std::string chosen;
    // The test expects CommitAsNew to pass over r1.csv, which is now taken, commit as r2.csv and
    // report that name in chosen.
    ASSERT_TRUE(file.CommitAsNew(name, chosen));
    EXPECT_EQ(chosen, name(2));
    EXPECT_EQ(Read(name(1)), "theirs");
    EXPECT_EQ(Read(name(2)), "mine");
    EXPECT_EQ(EntriesIn(folder.path()), 2u);
}
