/*
 * Implements build-course, update-course and inspect-course. Each command first resolves its
 * source through StandardInput, which copies "-" to a file, and an empty result ends it with
 * kExitFailed. build prepares a stamped image and writes it through OutputFile, update sends the
 * source to a connected watch, and inspect reads the header and tables to list areas and their
 * courses. AddCourseCommands keeps each subcommand's options in a shared_ptr, so the runner it
 * stores in `run` still sees the parsed values after parsing.
 */
#include "Commands.h"
#include "OutputFile.h"

#include "CourseFormat.h"
#include "CourseImage.h"
#include "CourseSourceReader.h"
#include "CourseWriter.h"
#include "Cp932Converter.h"
#include "DeviceModel.h"
#include "FileCourseSource.h"
#include "StandardInput.h"
#include "TerminalHost.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace teedesk::cli {

namespace {

// Standard input is copied to a file first; no course file comes near this.
constexpr uint64_t kMaxCourseInputBytes = uint64_t{1} << 30;

// Filled by CLI11 while parsing; update-course registers neither --model nor -o, so there
// modelIndex stays 0 and imagePath empty.
struct CourseOptions {
    std::string sourcePath;
    std::string imagePath;
    uint16_t modelIndex = 0;
};

int BuildCourse(const CourseOptions& options)
{
    StandardInput input;
    const std::string source = input.Resolve(options.sourcePath, kMaxCourseInputBytes);
    // An output that is the source file itself, under any name, is refused before anything is
    // prepared.
    if (source.empty() || OutputFile::IsInput(options.imagePath, source))
        return kExitFailed;
    CourseImage image;
    const CoursePrepareStatus status = PrepareCourseImage(source, options.modelIndex, image);
    if (status != CoursePrepareStatus::Ready) {
        PrintMessage(CoursePrepareMessage(status));
        return kExitFailed;
    }
    if (!OutputFile::WriteWhole(options.imagePath, image.data(), image.size()))
        return kExitFailed;
    if (options.imagePath != "-") // there standard output holds the image, and only the image
        std::printf("%s\n", options.imagePath.c_str());
    return kExitOk;
}

int UpdateCourse(CliContext& context, const CourseOptions& options)
{
    StandardInput input;
    const std::string source = input.Resolve(options.sourcePath, kMaxCourseInputBytes);
    if (source.empty())
        return kExitFailed;
    // The source is resolved before the wait for a watch, so a bad path fails at once instead of
    // after the connection wait.
    DeviceLink* link = context.ConnectedLink();
    if (!link)
        return context.noLinkStatus();
    TerminalHost host;
    const TransferResult result = WriteCourseImage(*link, source, host);
    if (result.completed)
        return kExitOk;
    // A failure may carry no reason; then nothing more is printed and the exit status alone tells.
    if (!result.reason.empty())
        std::fprintf(stderr, "%s\n", result.reason.c_str());
    return kExitFailed;
}

// Reads a fixed-width CP932 field up to its first zero byte or `room` bytes, whichever comes
// first; if conversion fails the raw bytes are returned in place of a partial result.
std::string Utf8(Cp932Converter& converter, const uint8_t* text, size_t room)
{
    const std::string_view bytes(reinterpret_cast<const char*>(text), strnlen(reinterpret_cast<const char*>(text), room));
    std::string out;
    if (!converter.AppendUtf8(bytes, out))
        out.assign(bytes);
    return out;
}

// What the file holds, area by area, so a user sees what an update would write.
int InspectCourse(const CourseOptions& options)
{
    StandardInput input;
    const std::string source = input.Resolve(options.sourcePath, kMaxCourseInputBytes);
    if (source.empty())
        return kExitFailed;
    FileCourseSource file;
    switch (file.Open(source)) {
    case FileOpenStatus::Opened:
        break;
    case FileOpenStatus::CannotOpen:
        PrintMessage(kTextCourseOpenFailed);
        return kExitFailed;
    case FileOpenStatus::CannotGetLength:
        PrintMessage(kTextCourseLengthFailed);
        return kExitFailed;
    }
    CourseSourceReader reader(file);
    std::vector<AreaIndexEntry> areas;
    // Each step needs the one before it; the first to fail ends the command with a single generic
    // read message.
    if (!reader.ReadHeader() || !reader.CheckHeader(options.modelIndex) || !reader.ReadTables() ||
        !CollectAreas(reader.areas(), areas)) {
        PrintMessage(kTextCourseReadFailed);
        return kExitFailed;
    }
    Cp932Converter converter;
    const std::vector<CourseRecord>& courses = reader.courses();
    const std::string_view model = ModelName(options.modelIndex);
    std::printf("%.*s course file, format version %u: %zu courses, %zu area records\n", static_cast<int>(model.size()),
                model.data(), reader.header().formatVersion, courses.size(), reader.areas().size());

    // Marks each area with an area record of its own, so an area with no courses is still listed;
    // area numbers start at 1, so area 1 sets index 0.
    std::vector<bool> hasRecord(areas.size(), false);
    for (const AreaRecord& record : reader.areas())
        hasRecord[record.areaNumber - 1u] = true;
    // Records which courses were printed under a named area, so the rest can be listed afterwards.
    std::vector<bool> listed(courses.size(), false);
    uint8_t head[kCourseHeadSize];
    auto printCourse = [&](const CourseRecord& course) {
        // The course name starts two bytes into the head; a head that cannot be read prints as
        // "(unreadable)".
        std::string name = reader.ReadHead(course, head) ? Utf8(converter, head + 2, kCourseNameSize) : "(unreadable)";
        std::printf("    %5u  %s  (%u bytes)", course.courseId, name.c_str(), course.blockLength);
        // A slot code outside the kana range is still listed, with a note beside it.
        if (course.slotCode < kFirstSlotCode || course.slotCode > kLastSlotCode)
            std::printf("  slot code 0x%02X is no kana from 0xB1 to 0xDC", course.slotCode);
        std::printf("\n");
    };
    for (size_t a = 0; a < areas.size(); ++a) {
        size_t count = 0;
        for (const CourseRecord& course : courses)
            count += course.areaNumber == a + 1;
        // Areas with an empty name, or with neither courses nor a record, are skipped; their
        // courses fall to the list of unplaced ones below.
        if (areas[a].name[0] == 0 || (count == 0 && !hasRecord[a]))
            continue;
        // The suffix makes 1 read "course" and 0 or 3 read "courses".
        std::printf("%3zu %s: %zu course%s\n", a + 1, Utf8(converter, areas[a].name, kAreaNameSize).c_str(), count,
                    count == 1 ? "" : "s");
        for (size_t k = 0; k < courses.size(); ++k) {
            if (courses[k].areaNumber != a + 1)
                continue;
            listed[k] = true;
            printCourse(courses[k]);
        }
    }
    bool unplaced = false;
    for (size_t k = 0; k < courses.size(); ++k) {
        if (listed[k])
            continue;
        // The heading is printed once, before the first course that no named area took.
        if (!unplaced)
            std::printf("courses without a named area:\n");
        unplaced = true;
        std::printf("  area %u\n", courses[k].areaNumber);
        printCourse(courses[k]);
    }

    // The full image is built as well, so a file whose tables read but whose image cannot be built
    // still fails after its listing.
    CourseImage image;
    if (!image.Build(file, options.modelIndex)) {
        PrintMessage(kTextCourseReadFailed);
        return kExitFailed;
    }
    std::printf("image: %u bytes\n", image.size());
    return kExitOk;
}

} // namespace

void AddCourseCommands(CLI::App& app, CommandRunner& run)
{
    auto build = std::make_shared<CourseOptions>();
    CLI::App* buildCommand = app.add_subcommand("build-course", "write the stamped course image for a model");
    buildCommand->add_option("FILE", build->sourcePath, "the course source file (- for standard input)")->required();
    AddModelOption(*buildCommand, build->modelIndex);
    buildCommand->add_option("-o", build->imagePath, "the image file to write")->type_name("IMAGE")->required();
    // The callback runs only when this subcommand is chosen; it captures `run` by reference, so
    // `run` must outlive parsing, and the inner runner keeps the options alive through its
    // shared_ptr copy.
    buildCommand->callback([&run, build] { run = [build](CliContext&) { return BuildCourse(*build); }; });

    auto update = std::make_shared<CourseOptions>();
    CLI::App* updateCommand = app.add_subcommand("update-course", "build, stamp and write the course image");
    updateCommand->add_option("FILE", update->sourcePath, "the course source file (- for standard input)")->required();
    // update-course registers only the source path: no model option and no output file.
    updateCommand->callback(
        [&run, update] { run = [update](CliContext& context) { return UpdateCourse(context, *update); }; });

    auto inspect = std::make_shared<CourseOptions>();
    CLI::App* inspectCommand = app.add_subcommand("inspect-course", "list the areas and courses a course file holds");
    inspectCommand->add_option("FILE", inspect->sourcePath, "the course source file (- for standard input)")->required();
    AddModelOption(*inspectCommand, inspect->modelIndex);
    inspectCommand->callback([&run, inspect] { run = [inspect](CliContext&) { return InspectCourse(*inspect); }; });
}

} // namespace teedesk::cli
