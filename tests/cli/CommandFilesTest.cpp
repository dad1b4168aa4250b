// teedesk-cli run as a user runs it: every writing command stopped by a signal or by a full
// disk leaves the earlier file as it was and no temporary behind; the exit statuses of the
// failures that are easy to take for success.

#include "CourseMaker.h"
#include "DeviceModel.h"
#include "FirmwareMaker.h"
#include "SimulatedWatch.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace teedesk;
using namespace teedesk::test;

namespace {

const std::string kCli = TEEDESK_CLI;
constexpr const char* kOld = "an earlier file\n";

// Returns the file's bytes; a file that cannot be opened gives an empty string, since the iterator
// range is then empty.
std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream opens in truncating mode, so an existing file is replaced.
void Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Lists the names directly in the folder, without recursion, so a snapshot can be compared after a
// run.
std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// SetUp makes the work and temporary folders and writes a session dump, a course file built from
// the JSON fixture and a firmware image. It then produces round.csv with the program itself, so
// each test starts from these four inputs.
class CommandFiles : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(work);
        std::filesystem::create_directory(temporaries);
        Write(work + "/session.bin", sim::GenerateSessions(5, 1, kModelBandA).front());
        std::ifstream description(CLI_COURSE_FIXTURE);
        Write(work + "/course.dat",
              tools::MakeCourseFile(tools::ParseCourseDescription(nlohmann::json::parse(description))));
        tools::FirmwareRecipe recipe;
        Write(work + "/firmware.bin", tools::MakeFirmware(recipe).bytes);
        ASSERT_EQ(Cli("convert-session --model bandA -o round.csv session.bin"), 0) << output;
    }

    // Runs in `work` with `before` ahead of it in the shell (limits, traps, environment);
    // the exit status, standard output and error in `output`.
    int Cli(const std::string& arguments, const std::string& before = "")
    {
        // `before` follows the cd, so it can set limits, traps or variables. TMPDIR points the
        // program's temporary files at a folder the tests check for emptiness, and standard error
        // is merged unless the arguments redirect it themselves.
        const std::string command = "cd " + work + " || exit 99; " + before + " TMPDIR=" + temporaries + " " + kCli + " " +
                                    arguments + (arguments.find("2>") == std::string::npos ? " 2>&1" : "");
        // popen runs the command through the shell and gives its standard output to read.
        FILE* pipe = ::popen(command.c_str(), "r");
        output.clear();
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
            output.append(chunk, got);
        const int status = ::pclose(pipe);
        // Mirrors a shell's status: a normal exit gives its code, a signal gives 128 plus its
        // number, e.g. SIGTERM, 15, gives 143.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    TempDir folder;
    std::string work = folder.File("work");
    std::string temporaries = folder.File("tmp");
    std::string output;
};

// OUT in the arguments is replaced by the test with the output name it wants.
struct WritingCommand {
    const char* name;
    const char* arguments; // writes OUT
};

const WritingCommand kWritingCommands[] = {
    {"import-play", "--simulate bandA import-play OUT"},
    {"convert-session", "convert-session --model bandA -o OUT session.bin"},
    {"build-course", "build-course course.dat --model bandA -o OUT"},
    {"export", "export --format gpx round.csv -o OUT"},
    {"plot", "plot round.csv -o OUT"},
};

// `before` is the shell prefix that causes the interruption, `status` the expected exit status,
// and `says` the text the output must end with (null: unchecked).
struct Interruption {
    const char* name;
    const char* before;
    int status;
    const char* says;
};

// The stop lands when the output is whole but not yet in place; the full disk is a file size
// limit of 512 bytes (its signal ignored, so the write fails instead).
const Interruption kInterruptions[] = {
    {"SIGTERM", "TEEDESK_TEST_SIGNAL_AT_SYNC=15 LD_PRELOAD=" TEEDESK_STOP_AT_SYNC " ASAN_OPTIONS=verify_asan_link_order=0",
     143, "teedesk-cli: stopped by SIGTERM\n"},
    {"SIGINT", "TEEDESK_TEST_SIGNAL_AT_SYNC=2 LD_PRELOAD=" TEEDESK_STOP_AT_SYNC " ASAN_OPTIONS=verify_asan_link_order=0",
     130, "teedesk-cli: stopped by SIGINT\n"},
    {"SIGHUP", "TEEDESK_TEST_SIGNAL_AT_SYNC=1 LD_PRELOAD=" TEEDESK_STOP_AT_SYNC " ASAN_OPTIONS=verify_asan_link_order=0",
     129, "teedesk-cli: stopped by SIGHUP\n"},
    {"DiskFull", "trap \"\" XFSZ; ulimit -f 1;", 1, nullptr},
};

// For every writing command and every interruption, the earlier file must keep its bytes and
// neither the work folder nor the temporary folder may gain an entry.
TEST_F(CommandFiles, InterruptionKeepsTheEarlierFileAndLeavesNothingBehind)
{
    for (const WritingCommand& command : kWritingCommands) {
        // Uninterrupted, each writes more than the disk-full limit, so the limit does bite.
        std::string arguments = command.arguments;
        // Only the first OUT is replaced.
        arguments.replace(arguments.find("OUT"), 3, "whole.out");
        ASSERT_EQ(Cli(arguments), 0) << command.name << ": " << output;
        ASSERT_GT(std::filesystem::file_size(work + "/whole.out"), 512u) << command.name;
        std::filesystem::remove(work + "/whole.out");

        arguments = command.arguments;
        arguments.replace(arguments.find("OUT"), 3, "out.file");
        for (const Interruption& interruption : kInterruptions) {
            SCOPED_TRACE(std::string(command.name) + " " + interruption.name);
            // The earlier file is recreated before each interruption, so each case starts from the
            // same folder.
            std::ofstream(work + "/out.file") << kOld;
            const std::set<std::string> before = Entries(work);
            EXPECT_EQ(Cli(arguments, interruption.before), interruption.status) << output;
            if (interruption.says) {
                EXPECT_TRUE(output.ends_with(interruption.says)) << output;
            }
            EXPECT_EQ(Contents(work + "/out.file"), kOld);
            EXPECT_EQ(Entries(work), before) << "a temporary file was left behind";
            EXPECT_TRUE(Entries(temporaries).empty()) << "the simulated watch's folder was left behind";
        }
    }
}

// The import's default name must step aside when its time-based name is taken, never overwrite.
TEST_F(CommandFiles, PresetNameNeverReplacesAFile)
{
    // Every name the next half minute could give is taken already, as by another watch's run.
    std::set<std::string> taken;
    const std::time_t now = std::time(nullptr);
    // Creates one name for each second from one before now to 30 after, 32 names, so any second
    // the run starts in is taken.
    for (std::time_t t = now - 1; t <= now + 30; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char name[32];
        std::strftime(name, sizeof name, "%Y%m%d_%H%M%S.csv", &local);
        std::ofstream(work + "/" + name) << kOld;
        taken.insert(name);
    }
    // Standard error is discarded, so the output's first line is the name the import wrote.
    ASSERT_EQ(Cli("--simulate bandA import-play 2>/dev/null"), 0) << output;
    const std::string written = output.substr(0, output.find('\n'));
    ASSERT_TRUE(written.ends_with("_2.csv")) << written;
    // The name's first 15 characters, 8 digits, underscore and 6 digits, must form one of the
    // taken names.
    EXPECT_TRUE(taken.count(written.substr(0, 15) + ".csv")) << written;
    EXPECT_NE(Contents(work + "/" + written).find("\"SESSION3\""), std::string::npos);
    for (const std::string& name : taken)
        EXPECT_EQ(Contents(work + "/" + name), kOld) << name;
}

// A symbolic link and a hard link to an input count as the input, as does the same name; every
// case must be refused with status 1 and leave the inputs unchanged.
TEST_F(CommandFiles, OutputThatIsTheInputIsRefused)
{
    std::filesystem::create_symlink("round.csv", work + "/link.csv");
    std::filesystem::create_hard_link(work + "/course.dat", work + "/hard.dat");
    const std::string round = Contents(work + "/round.csv");
    const std::string course = Contents(work + "/course.dat");
    const std::string session = Contents(work + "/session.bin");
    const char* refused[] = {
        "export --format gpx round.csv -o round.csv",
        "export --format kml round.csv -o link.csv",
        "plot round.csv -o link.csv",
        "build-course course.dat --model bandA -o hard.dat",
        "convert-session --model bandA -o session.bin session.bin",
    };
    for (const char* arguments : refused) {
        EXPECT_EQ(Cli(arguments), 1) << arguments;
        EXPECT_NE(output.find("it is the input file"), std::string::npos) << arguments << ": " << output;
    }
    EXPECT_EQ(Contents(work + "/round.csv"), round);
    EXPECT_EQ(Contents(work + "/course.dat"), course);
    EXPECT_EQ(Contents(work + "/session.bin"), session);
}

TEST_F(CommandFiles, ConvertSessionRefusesWhatIsNoDumpAndLeavesOutAnOversizedOne)
{
    ASSERT_EQ(mkfifo((work + "/pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(work + "/folder");
    struct Case {
        const char* dump;
        const char* says;
    };
    // A named pipe and a folder must be refused with exactly these lines and no output file.
    for (const Case& c : {Case{"pipe", "pipe: not a session: not a regular file\n"},
                          Case{"folder", "folder: not a session: a folder\n"}}) {
        EXPECT_EQ(Cli(std::string("convert-session --model bandA -o out.csv ") + c.dump), 1);
        EXPECT_EQ(output, c.says);
        EXPECT_FALSE(std::filesystem::exists(work + "/out.csv"));
    }

    std::ofstream(work + "/big.bin").close();
    // One byte over 16 MiB, so the dump exceeds the 16777216-byte limit by one.
    std::filesystem::resize_file(work + "/big.bin", 16u * 1024 * 1024 + 1);
    // Sessions are numbered by position, so the oversized second argument is SESSION2; it is left
    // out, the others are written, and the run exits 1.
    EXPECT_EQ(Cli("convert-session --model bandA -o out.csv session.bin big.bin session.bin"), 1);
    EXPECT_EQ(output, "out.csv leaves out SESSION2 (big.bin): more than 16777216 bytes\n");
    const std::string csv = Contents(work + "/out.csv");
    EXPECT_NE(csv.find("\"SESSION1\""), std::string::npos);
    EXPECT_EQ(csv.find("\"SESSION2\""), std::string::npos);
    EXPECT_NE(csv.find("\"SESSION3\""), std::string::npos) << "the run goes on past the oversized dump";
}

TEST_F(CommandFiles, ExitStatusOfFailuresEasyToTakeForSuccess)
{
    std::filesystem::create_directory(work + "/folder");
    struct Case {
        const char* command;
        int status;
        const char* notSaid; // must not appear
    };
    // Writes that fail, a record path that cannot be created, a folder, or /dev/full where every
    // write fails, must give status 1. Out-of-range --wait values give 2, and the import to
    // /dev/full must not print the notSaid text.
    const Case cases[] = {
        {"--simulate bandA version", 0, nullptr},
        {"--record /nonexistent/r.jsonl --simulate bandA version", 1, nullptr},
        {"--record folder --simulate bandA version", 1, nullptr},
        {"--record /dev/full --simulate bandA version", 1, nullptr},
        {"--simulate bandA version >/dev/full", 1, nullptr},
        {"--simulate bandA devices >/dev/full", 1, nullptr},
        {"check-firmware firmware.bin --model bandA >/dev/full", 1, nullptr},
        {"inspect-course course.dat --model bandA >/dev/full", 1, nullptr},
        {"--simulate bandA import-play played.csv >/dev/full", 1, nullptr},
        {"--simulate bandA import-play /dev/full", 1, "完了しました。"},
        {"--wait 1e10 devices", 2, nullptr},
        {"--wait nan devices", 2, nullptr},
        {"--wait inf devices", 2, nullptr},
        {"--wait -1 devices", 2, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cli(c.command), c.status) << c.command << ": " << output;
        if (c.notSaid) {
            EXPECT_EQ(output.find(c.notSaid), std::string::npos) << c.command << ": " << output;
        }
    }
    // No case may leave anything in the temporary folder.
    EXPECT_TRUE(Entries(temporaries).empty());
}

TEST_F(CommandFiles, UsageMistakesAreNamedInPlainWords)
{
    const std::string commands = "devices, check-firmware, update-firmware, version, build-course, update-course, "
                                 "inspect-course, import-play, convert-session, export, plot, stats\n";
    struct Case {
        const char* command;
        int status;
        std::string says; // the first line of the output
    };
    const Case cases[] = {
        {"--wait abc devices", 2, "--wait: SECONDS must be a number from 0 to 86400\n"},
        {"stats round.csv --session 0", 2, "--session: '0' is no session number: they count from 1 (SESSION1)\n"},
        {"plot round.csv --session 1x -o out.svg", 2,
         "--session: '1x' is no session number: they count from 1 (SESSION1)\n"},
        {"plot round.csv --width 299.5 -o out.svg", 2, "--width: '299.5' is not a number from 300 to 8000\n"},
        {"plot round.csv --height nan -o out.svg", 2, "--height: 'nan' is not a number from 200 to 8000\n"},
        {"plot round.csv --width 8000 --height 200 -o out.svg", 0, ""},
        {"frobnicate round.csv", 2, "unknown command 'frobnicate'; the commands are: " + commands},
        {"--wait 1 exprot", 2, "unknown command 'exprot'; the commands are: " + commands},
        {"", 2, "a command is required: " + commands},
        {"--frob", 2, "unknown option '--frob'; a command is required: " + commands},
        {"--hid-dir /nonexistent devices", 1, "--hid-dir /nonexistent: No such file or directory\n"},
        {"--hid-dir round.csv --wait 0 version", 1, "--hid-dir round.csv: not a folder\n"},
        {"--version >/dev/null && " TEEDESK_WATCHSIM " --version 2>&1 | cut -d' ' -f1", 0, "teedesk-watchsim\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cli(c.command), c.status) << c.command << ": " << output;
        // Compares the first line with its newline; when the output has no newline, find gives
        // npos and npos + 1 wraps to 0, so the compared part is empty.
        EXPECT_EQ(output.substr(0, output.find('\n') + 1), c.says) << c.command;
    }
}

// A session the watch cannot give (a byte count no round has) is left out: the file keeps what
// was read, or, with nothing read, the earlier file stays; either way the run fails.
TEST_F(CommandFiles, ImportThatLeftSessionsOutFailsAndKeepsWhatWasRead)
{
    // One byte over the 16 MiB session limit, so the simulator cannot give this session.
    std::ofstream(work + "/oversized.bin").close();
    std::filesystem::resize_file(work + "/oversized.bin", 16u * 1024 * 1024 + 1);
    struct Case {
        const char* sessions;
        const char* says;
        bool replaced;
    };
    const Case cases[] = {
        {"--session-file session.bin --session-file oversized.bin --session-file session.bin",
         "完了しませんでした。\nFailed to import 1 of 3 sessions (session 2)\nout.csv holds 2 of 3 sessions\n", true},
        {"--session-file oversized.bin",
         "完了しませんでした。\nFailed to import 1 of 1 sessions (session 1)\nout.csv was not written: no session could be read\n",
         false},
    };
    for (const Case& c : cases) {
        // Clears the bus left by the previous case before the simulator starts again.
        std::filesystem::remove_all(work + "/bus");
        std::ofstream(work + "/out.csv") << kOld;
        // Starts the simulator in the background, keeps its process id, and polls up to 1200 times
        // every 0.05 s, about 60 s, for its socket; passed as `before`, it runs in the same shell
        // as the program.
        const std::string watch = std::string(TEEDESK_WATCHSIM) + " --bus bus --watch bandA " + c.sessions +
                                  " >/dev/null 2>&1 & watch=$!; for wait in $(seq 1200); do [ -S bus/watch-bandA.hid ] && break; sleep 0.05; done;";
        // The program's status is saved before the simulator is killed, and that saved status ends
        // the shell.
        EXPECT_EQ(Cli("--hid-dir bus --wait 60 import-play out.csv 2>&1; status=$?; kill $watch; exit $status", watch), 1);
        EXPECT_EQ(output, c.says);
        const std::string csv = Contents(work + "/out.csv");
        if (c.replaced) {
            EXPECT_NE(csv.find("\"SESSION1\""), std::string::npos);
            EXPECT_EQ(csv.find("\"SESSION2\""), std::string::npos);
            EXPECT_NE(csv.find("\"SESSION3\""), std::string::npos);
        } else {
            EXPECT_EQ(csv, kOld);
        }
    }
}

// "-" for an input file reads standard input, and gives what the file gives.
TEST_F(CommandFiles, StandardInputReadsAsTheFileDoes)
{
    struct Case {
        const char* fromFile;
        const char* fromInput;
    };
    const Case cases[] = {
        {"check-firmware firmware.bin --model bandA", "check-firmware - --model bandA <firmware.bin"},
        {"check-firmware firmware.bin --model bandF", "check-firmware - --model bandF <firmware.bin"},
        {"build-course course.dat --model bandA -o -", "build-course - --model bandA -o - <course.dat"},
        {"inspect-course course.dat --model bandA", "inspect-course - --model bandA <course.dat"},
        {"convert-session --model bandA -o - session.bin session.bin",
         "convert-session --model bandA -o - session.bin - <session.bin"},
        {"export --format gpx round.csv -o -", "export --format gpx - -o - <round.csv"},
        {"plot round.csv -o -", "plot - -o - <round.csv"},
        {"stats round.csv --session 1", "stats - --session 1 <round.csv"},
        {"--simulate bandA update-firmware firmware.bin", "--simulate bandA update-firmware - <firmware.bin"},
        {"--simulate bandA update-course course.dat", "--simulate bandA update-course - <course.dat"},
        {"stats session.bin", "stats - <session.bin"},
    };
    for (const Case& c : cases) {
        const int status = Cli(c.fromFile);
        const std::string expected = output;
        EXPECT_EQ(Cli(c.fromInput), status) << c.fromInput << ": " << output;
        std::string fromInput = output;
        // Every "standard input", 14 characters, in the output from standard input is replaced by
        // session.bin before it is compared with the file run's output.
        for (size_t at; (at = fromInput.find("standard input")) != std::string::npos;)
            fromInput.replace(at, 14, "session.bin");
        EXPECT_EQ(fromInput, expected) << c.fromInput;
        EXPECT_TRUE(Entries(temporaries).empty()) << c.fromInput;
    }
}

// Standard input is read once, and no further than the largest file the reader takes.
TEST_F(CommandFiles, StandardInputIsBounded)
{
    // One byte over 40 MiB; the file version's refusal is the text every bounded read of standard
    // input must match.
    std::ofstream(work + "/big.bin").close();
    std::filesystem::resize_file(work + "/big.bin", (40u << 20) + 1);
    ASSERT_EQ(Cli("check-firmware big.bin --model bandA"), 1);
    const std::string refusal = output;
    struct Case {
        const char* before;
        const char* command;
        int status;
        std::string says;
    };
    // "yes |" gives endless input, so the program must stop at its limit rather than read to the
    // end; reading "-" twice is refused, and an empty input is named as such.
    const Case cases[] = {
        {"yes |", "check-firmware - --model bandA", 1, refusal},
        {"", "check-firmware - --model bandA <big.bin", 1, refusal},
        {"yes |", "convert-session --model bandA -o out.csv session.bin -", 1,
         "out.csv leaves out SESSION2 (-): more than 16777216 bytes\n"},
        {"", "convert-session --model bandA -o out.csv - - <session.bin", 1,
         "standard input (-) can be read only once\n"},
        {"", "stats - </dev/null", 1, "standard input: not a play data file: the file is empty\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cli(c.command, c.before), c.status) << c.command << ": " << output;
        EXPECT_EQ(output, c.says) << c.command;
        EXPECT_TRUE(Entries(temporaries).empty()) << c.command;
    }
}

// On a terminal (a pseudo-terminal from script(1)) the import's bar says which round it reads;
// a dumb terminal gets carriage returns and spaces only.
TEST_F(CommandFiles, ImportBarNamesTheRoundAndKeepsToPlainTextOnADumbTerminal)
{
    struct Case {
        const char* term;
        bool escapes;
    };
    for (const Case& c : {Case{"dumb", false}, Case{"xterm", true}}) {
        std::filesystem::remove(work + "/out.csv");
        // script runs the quoted command on a pseudo-terminal; the argument closes the quote and
        // gives /dev/null as the typescript file.
        const std::string before = std::string("TERM=") + c.term + " script -qec \"";
        ASSERT_EQ(Cli("--simulate bandA import-play out.csv 2>&1\" /dev/null", before), 0) << c.term << ": " << output;
        EXPECT_NE(output.find("  round 1/3  "), std::string::npos) << c.term;
        EXPECT_NE(output.find("  round 3/3  "), std::string::npos) << c.term;
        EXPECT_EQ(output.find("round 4/"), std::string::npos) << c.term;
        EXPECT_NE(output.find("\r"), std::string::npos) << c.term;
        EXPECT_EQ(output.find('\x1b') != std::string::npos, c.escapes) << c.term;
        // The terminal turns each LF into CR LF, so the output ends in "out.csv\r\n".
        EXPECT_TRUE(output.ends_with("out.csv\r\n")) << c.term;
    }
}

// --json: one line of JSON on standard output, the same facts as the plain line.
TEST_F(CommandFiles, JsonForScripts)
{
    // An empty bus folder must list no devices, as the JSON "[]".
    std::filesystem::create_directory(work + "/emptybus");
    struct Case {
        const char* model;
        const char* bluetooth; // null: none
    };
    // bandF has no bluetooth version, so its JSON must carry null there.
    for (const Case& c : {Case{"bandA", "2.01.003"}, Case{"bandF", nullptr}, Case{"pin", "2.01.003"}}) {
        SCOPED_TRACE(c.model);
        ASSERT_EQ(Cli(std::string("--simulate ") + c.model + " version 2>/dev/null"), 0) << output;
        // The plain line without its trailing newline, to be matched by the JSON's text field.
        const std::string plain = output.substr(0, output.size() - 1);
        ASSERT_EQ(Cli(std::string("--simulate ") + c.model + " version --json 2>/dev/null"), 0) << output;
        // Exactly one newline, at the very end: the JSON is a single line.
        ASSERT_EQ(output.find('\n'), output.size() - 1) << output;
        const nlohmann::json version = nlohmann::json::parse(output);
        EXPECT_EQ(version.at("model"), ModelName(*ParseModel(c.model)));
        EXPECT_EQ(version.at("firmware"), "1.05");
        EXPECT_EQ(version.at("bluetooth"), c.bluetooth ? nlohmann::json(c.bluetooth) : nlohmann::json(nullptr));
        EXPECT_EQ(version.at("text"), plain);

        ASSERT_EQ(Cli(std::string("--simulate ") + c.model + " devices --json 2>/dev/null"), 0) << output;
        const nlohmann::json devices = nlohmann::json::parse(output);
        ASSERT_EQ(devices.size(), 1u) << output;
        EXPECT_EQ(devices[0].at("model"), ModelName(*ParseModel(c.model)));
        EXPECT_TRUE(devices[0].at("path").get<std::string>().ends_with(".hid")) << output;
    }
    ASSERT_EQ(Cli("--hid-dir emptybus devices --json"), 0) << output;
    EXPECT_EQ(output, "[]\n");
}

TEST_F(CommandFiles, BuildCourseToStandardOutputWritesTheImageOnly)
{
    // With a file named, standard output says only the name; with "-" and standard error
    // discarded, it must hold the same bytes as that file.
    ASSERT_EQ(Cli("build-course course.dat --model bandA -o image.bin"), 0);
    EXPECT_EQ(output, "image.bin\n");
    ASSERT_EQ(Cli("build-course course.dat --model bandA -o - 2>/dev/null"), 0);
    EXPECT_EQ(output, Contents(work + "/image.bin"));
}

} // namespace
