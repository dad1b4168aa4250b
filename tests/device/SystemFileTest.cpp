#include "SystemFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace teedesk {
namespace {

// A golfer's folders are often named in Japanese; on Windows such a path must reach the
// system as UTF-16, and the bytes must pass unchanged (no CR LF turned into LF or back).
constexpr char kFolder[] = "ラウンド/東コース";
constexpr char kBytes[] = "line one\r\nline two\n\x1A\xFF end";

std::string Slurp(const std::string& path)
{
    std::ifstream in(SystemFile::Path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SystemFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = tmp.path() + "/" + kFolder;
        std::filesystem::create_directories(SystemFile::Path(folder));
    }

    test::TempDir tmp;
    std::string folder;
    const std::string bytes{kBytes, sizeof kBytes - 1};
};

TEST_F(SystemFileTest, WrittenAndReadBackByDescriptorUnderAJapaneseFolder)
{
    const std::string path = folder + "/スコア.csv";
    const int out = SystemFile::OpenToWrite(path);
    ASSERT_GE(out, 0);
    ASSERT_EQ(::write(out, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    ASSERT_EQ(::close(out), 0);
    EXPECT_EQ(Slurp(path), bytes);

    const int in = SystemFile::OpenToRead(path);
    ASSERT_GE(in, 0);
    SystemFile::Facts facts;
    ASSERT_TRUE(SystemFile::Describe(in, facts));
    EXPECT_TRUE(facts.regular);
    EXPECT_FALSE(facts.folder);
    EXPECT_EQ(facts.size, static_cast<int64_t>(bytes.size()));
    char middle[9] = {};
    EXPECT_EQ(SystemFile::ReadAt(in, middle, 8, 10), 8);
    EXPECT_EQ(std::string(middle), bytes.substr(10, 8));
    char past[4];
    EXPECT_EQ(SystemFile::ReadAt(in, past, sizeof past, bytes.size()), 0) << "the end reads as nothing";
    EXPECT_EQ(::close(in), 0);

    EXPECT_FALSE(SystemFile::NameIsFree(path));
    EXPECT_TRUE(SystemFile::NameIsFree(folder + "/スコア_2.csv"));
}

TEST_F(SystemFileTest, AFolderIsDescribedAsOne)
{
    const int in = SystemFile::OpenToRead(folder);
    if (in < 0)
        GTEST_SKIP() << "this system does not open folders as files";
    SystemFile::Facts facts;
    ASSERT_TRUE(SystemFile::Describe(in, facts));
    EXPECT_TRUE(facts.folder);
    EXPECT_FALSE(facts.regular);
    ::close(in);
}

TEST_F(SystemFileTest, StreamTextKeepsItsLineEnds)
{
    const std::string path = folder + "/記録.txt";
    std::FILE* out = SystemFile::OpenStream(path);
    ASSERT_NE(out, nullptr);
    std::fputs("a\nb\n", out);
    ASSERT_EQ(std::fclose(out), 0);
    EXPECT_EQ(Slurp(path), "a\nb\n");
}

TEST_F(SystemFileTest, WritingEmptiesAnOlderFile)
{
    const std::string path = folder + "/古い.csv";
    std::ofstream(SystemFile::Path(path), std::ios::binary) << "older and longer";
    const int out = SystemFile::OpenToWrite(path);
    ASSERT_GE(out, 0);
    ASSERT_EQ(::write(out, "new", 3), 3);
    ::close(out);
    EXPECT_EQ(Slurp(path), "new");
}

// A name in another code page (an ANSI command line, say) is refused like a missing file, never
// thrown from the converter. Windows has no file of such a name, so nothing is created there;
// Linux takes any bytes.
TEST_F(SystemFileTest, ANameThatIsNotUtf8IsRefusedNotThrown)
{
#ifdef _WIN32
    constexpr bool kWindows = true;
#else
    constexpr bool kWindows = false;
#endif
    const char* const names[] = {
        "\xFF.csv",
        "\x93\x8C.csv",     // 東 in code page 932
        "\xE6\x9D",         // cut short
        "\xED\xA0\x80.csv", // a surrogate, encoded
        "a\xC0\xAF" "b.csv", // an overlong slash
    };
    for (const char* name : names) {
        SCOPED_TRACE(testing::PrintToString(std::string(name)));
        const std::string path = folder + "/" + name;
        EXPECT_LT(SystemFile::OpenToRead(path), 0);
        EXPECT_TRUE(SystemFile::NameIsFree(path));
        if (!kWindows)
            continue;
        EXPECT_LT(SystemFile::OpenToWrite(path), 0);
        EXPECT_EQ(SystemFile::OpenStream(path), nullptr);
    }
    EXPECT_TRUE(std::filesystem::is_empty(SystemFile::Path(folder))) << "nothing written beside the bad names";
}

TEST_F(SystemFileTest, MissingFilesAreRefusedWithErrno)
{
    errno = 0;
    EXPECT_LT(SystemFile::OpenToRead(folder + "/ない.bin"), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_LT(SystemFile::OpenToWrite(folder + "/ない/x.csv"), 0);
}

} // namespace
} // namespace teedesk
