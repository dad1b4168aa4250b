// A stop while an output is half written: the temporary file (still open) and the program's
// folder go, the earlier file under the name stays as it was, one line says what stopped it.

#include "ChildProgram.h"
#include "SystemFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

using namespace teedesk;
using namespace teedesk::test;

namespace {

// Limits on how long to wait for the child's "ready" line and for its exit after the signal.
constexpr std::chrono::seconds kReadyLimit{60};
constexpr std::chrono::seconds kStopLimit{60};
constexpr const char* kOld = "an earlier file\n";

// Each name is copied byte for byte from its UTF-8 form, so it compares directly with the UTF-8
// literals below.
std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(SystemFile::Path(folder))) {
        const std::u8string name = entry.path().filename().u8string();
        names.insert(std::string(name.begin(), name.end()));
    }
    return names;
}

TEST(StopCleanup, StopRemovesWhatIsHalfDoneAndKeepsTheEarlierFile)
{
    struct Case {
        int signal;
        int status;
        const char* says;
    };
    // The expected statuses are 128 plus the signal number: SIGINT 2 gives 130, SIGTERM 15 gives
    // 143 and SIGHUP 1 gives 129.
    const Case cases[] = {
#ifdef _WIN32
        // Ctrl+Break and closing the console cannot be sent under Wine.
        {SIGINT, 130, "stop-child: stopped by Ctrl+C\n"},
#else
        {SIGINT, 130, "stop-child: stopped by SIGINT\n"},
        {SIGTERM, 143, "stop-child: stopped by SIGTERM\n"},
        {SIGHUP, 129, "stop-child: stopped by SIGHUP\n"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        TempDir work;
        // Non-ASCII folder and file names check that the clean-up finds paths written in UTF-8.
        const std::string folder = work.File("停止/東コース");
        std::filesystem::create_directories(SystemFile::Path(folder));
        const std::string output = folder + "/成績.csv";
        // The earlier file under the output's name, which a stop must leave as it was.
        std::ofstream(SystemFile::Path(output), std::ios::binary) << kOld;
        const std::string own = folder + "/バス";
        std::filesystem::create_directory(SystemFile::Path(own));

        // The child gets the output path and its own folder, and its standard output and error go
        // to the files out and err.
        ChildProgram child({TEEDESK_STOP_CHILD, output, own}, work.File("out"), work.File("err"));
        const auto deadline = std::chrono::steady_clock::now() + kReadyLimit;
        // Polls every 10 ms and stops on "ready", on the child's exit or at the deadline; the
        // assertion after it shows the child's error text if "ready" never came.
        while (FileText(work.File("out")) != "ready\n" && child.running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(FileText(work.File("out")), "ready\n") << FileText(work.File("err"));
        // Three entries are the earlier file, the child's own folder and the open temporary file,
        // so the stop is tested against a real half-written output.
        ASSERT_EQ(Entries(folder).size(), 3u) << "the temporary file is not there to be removed";

        child.Signal(c.signal);
        EXPECT_EQ(child.Wait(kStopLimit), c.status);
        EXPECT_EQ(FileText(work.File("err")), c.says);
        EXPECT_EQ(FileText(output), kOld);
        // Only the earlier file may remain: the stop must have removed both the temporary file and
        // the child's folder.
        EXPECT_EQ(Entries(folder), std::set<std::string>{"成績.csv"});
    }
}

} // namespace
