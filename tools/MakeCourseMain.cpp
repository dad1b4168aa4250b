// teedesk-make-course: writes a course source file from a JSON description, or a
// national-size one for benchmarks.

#include "ConsoleProgram.h"
#include "CourseMaker.h"
#include "SystemFile.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <stdexcept>

// Builds an enciphered course source file and writes it to the path given by -o. Exactly one
// source is accepted: a JSON description, which is parsed into a CourseFileDescription, or
// --national, which generates one from the version and seed. The description then goes to
// MakeCourseFile, and the resulting bytes are written out with a one-line summary. The program
// exits with 2 for usage errors, 1 for I/O or parse failures, and 0 on success.
int main(int argc, char** argv)
{
    teedesk::ConsoleProgram program(argc, argv);
    CLI::App app{"teedesk-make-course: make an enciphered course source file."};
    std::string descriptionPath;
    std::string outputPath;
    bool national = false;
    uint16_t version = 2;
    uint32_t seed = 1;
    app.add_option("DESCRIPTION", descriptionPath, "the JSON description of the file")->type_name("FILE");
    app.add_flag("--national", national, "make a national-size file (2,500 courses of 18 holes) instead");
    // Only versions 2 and 4 pass this check, and the value is read only on the --national path.
    app.add_option("--version", version, "format version of the national file: 2 or 4")
        ->check(CLI::IsMember({2, 4}));
    app.add_option("--seed", seed, "seed of the national file's values");
    app.add_option("-o,--output", outputPath, "where to write the file")->required()->type_name("FILE");
    try {
        app.parse(program.argc(), program.argv());
    } catch (const CLI::ParseError& error) {
        // A help request makes app.exit return 0, so the program exits 0; any real parse error
        // exits 2.
        return app.exit(error) == 0 ? 0 : 2;
    }
    // This is true when both sources or neither are given: --national with "x.json" gives true ==
    // true, and no source gives false == false.
    if (national == !descriptionPath.empty()) {
        std::fprintf(stderr, "give either a DESCRIPTION or --national\n");
        return 2;
    }

    try {
        teedesk::tools::CourseFileDescription description;
        if (national) {
            description = teedesk::tools::MakeNationalDescription(version, seed);
        } else {
            std::ifstream in(teedesk::SystemFile::Path(descriptionPath));
            if (!in)
                throw std::runtime_error("cannot open " + descriptionPath);
            // Malformed JSON throws here, and the catch below reports it with exit 1.
            description = teedesk::tools::ParseCourseDescription(nlohmann::json::parse(in));
        }
        const std::vector<uint8_t> file = teedesk::tools::MakeCourseFile(description);
        std::ofstream out(teedesk::SystemFile::Path(outputPath), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        out.close();
        // Checking after close also catches failures from the final flush, not just from write.
        if (!out)
            throw std::runtime_error("cannot write " + outputPath);
        std::printf("%s: %zu courses, %zu bytes\n", outputPath.c_str(), description.courses.size(), file.size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
