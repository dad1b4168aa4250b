// teedesk-cli started as another program starts it (no shell between), with Japanese names on
// its command line: what it writes, and what it leaves when it refuses or fails.

#include "ChildProgram.h"
#include "DeviceModel.h"
#include "SimulatedWatch.h"
#include "SystemFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace teedesk;
using namespace teedesk::test;

namespace {

constexpr std::chrono::seconds kRunLimit{120};
constexpr const char* kOld = "an earlier file\n";

class CliProgram : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(SystemFile::Path(folder));
        const std::vector<uint8_t> session = sim::GenerateSessions(5, 1, kModelBandA).front();
        std::ofstream(SystemFile::Path(folder + "/セッション.bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(session.data()), static_cast<std::streamsize>(session.size()));
    }

    // Exit status; standard output in `out`, standard error in `err`, lines as LF.
    int Cli(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), TEEDESK_CLI);
        ChildProgram cli(arguments, work.File("cli.out"), work.File("cli.err"), std::nullopt, folder);
        const std::optional<int> status = cli.Wait(kRunLimit);
        out = FileText(work.File("cli.out"));
        err = FileText(work.File("cli.err"));
        for (size_t at; (at = err.find("\r\n")) != std::string::npos;)
            err.erase(at, 1);
        return status.value_or(-1);
    }

    std::string Text(const std::string& name) const { return FileText(folder + "/" + name); }

    std::set<std::string> Entries() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(SystemFile::Path(folder))) {
            const std::u8string name = entry.path().filename().u8string();
            names.insert(std::string(name.begin(), name.end()));
        }
        return names;
    }

    TempDir work;
    const std::string folder = work.File("ラウンド/東コース");
    std::string out;
    std::string err;
};

TEST_F(CliProgram, SaysItsVersion)
{
    ASSERT_EQ(Cli({"--version"}), 0) << err;
    EXPECT_EQ(out, "teedesk-cli " TEEDESK_VERSION "\n");
}

// The file under a Japanese name holds exactly the bytes standard output gets.
TEST_F(CliProgram, ImportWritesTheSameBytesToAFileAndToStandardOutput)
{
    ASSERT_EQ(Cli({"--simulate", "bandA", "import-play", "成績.csv"}), 0) << err;
    EXPECT_EQ(out, "成績.csv\n");
    const std::string file = Text("成績.csv");
    EXPECT_NE(file.find("\"SESSION3\""), std::string::npos);
    EXPECT_EQ(file.find('\r'), std::string::npos) << "lines end in LF, as on Linux";

    ASSERT_EQ(Cli({"--simulate", "bandA", "import-play", "-"}), 0) << err;
    EXPECT_EQ(out, file);
    EXPECT_EQ(Entries(), (std::set<std::string>{"セッション.bin", "成績.csv"}));
}

// Refused before a byte is written, or failed half-way: the earlier file stays, nothing new
// appears, not even a temporary file.
TEST_F(CliProgram, RefusedOrFailedLeavesTheFolderAsItWas)
{
    std::ofstream(SystemFile::Path(folder + "/古い.csv"), std::ios::binary) << kOld;
    std::filesystem::create_directory(SystemFile::Path(folder + "/フォルダ"));
    struct Case {
        std::vector<std::string> arguments;
        std::string says; // on standard error
    };
    const Case cases[] = {
        {{"convert-session", "--model", "bandA", "-o", "古い.csv", "古い.csv"}, "cannot write 古い.csv: it is the input file"},
        {{"--simulate", "bandA", "import-play", "フォルダ"}, "cannot write フォルダ: Is a directory"},
        {{"--simulate", "bandA", "import-play", "無い/成績.csv"}, "cannot create 無い/成績.csv: No such file or directory"},
        {{"convert-session", "--model", "bandA", "-o", "新.csv", "フォルダ"}, "フォルダ: not a session"},
        {{"convert-session", "--model", "bandA", "-o", "新.csv", "無い.bin"}, "cannot open 無い.bin"},
    };
    const std::set<std::string> before = Entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        EXPECT_EQ(Cli(c.arguments), 1) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(Text("古い.csv"), kOld);
        EXPECT_EQ(Entries(), before);
    }
}

// Another file of the same folder is no input: written, and replaced whole.
TEST_F(CliProgram, AnotherFileIsReplacedWhole)
{
    std::ofstream(SystemFile::Path(folder + "/古い.csv"), std::ios::binary) << kOld;
    ASSERT_EQ(Cli({"convert-session", "--model", "bandA", "-o", "古い.csv", "セッション.bin"}), 0) << err;
    ASSERT_EQ(Cli({"convert-session", "--model", "bandA", "-o", "-", "セッション.bin"}), 0) << err;
    EXPECT_EQ(Text("古い.csv"), out);
    EXPECT_NE(out.find("\"SESSION1\""), std::string::npos);
    EXPECT_EQ(Entries(), (std::set<std::string>{"セッション.bin", "古い.csv"}));
}

} // namespace
