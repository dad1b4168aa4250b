// Arbitrary bytes as a play data file a user hands to export, plot or stats. The reader either
// refuses them with a reason or gives rounds that every consumer turns into output.

#include "CsvText.h"
#include "DeviceModel.h"
#include "FuzzSeeds.h"
#include "RoundExport.h"
#include "RoundPlot.h"
#include "RoundReader.h"
#include "RoundStats.h"
#include "SimulatedWatch.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace teedesk;

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// A fixed offset keeps the run independent of the machine's time zone.
std::optional<int> NineHours(const RoundTime&) { return 9 * 60; }

// The first lines of every section: whole rounds are hundreds of KiB, which slows each run
// without reaching more of the reader.
std::string Thinned(std::string_view text)
{
    constexpr int kLinesPerSection = 12;
    std::string kept;
    int inSection = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        const bool tag = line.find("\"SESSION") != std::string_view::npos || line.starts_with("\"GPS\"") ||
                         line.starts_with("\"ACC\"") || line.starts_with("\"MRK\"");
        inSection = tag ? 0 : inSection + 1;
        if (inSection <= kLinesPerSection)
            kept += line;
    }
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::WriteSeedsIfAsked([](const fuzz::SeedWriter& write) {
        for (uint16_t model = 0; model < kModelCount; ++model) {
            const std::optional<std::string> text = test::CsvText(model, sim::GenerateSessions(23 + model, 2, model));
            if (!text)
                continue;
            const std::string seed = Thinned(*text);
            write("rounds-" + std::to_string(model) + ".csv", std::vector<uint8_t>(seed.begin(), seed.end()));
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    RoundFile rounds;
    RoundReadError error;
    if (!ReadRounds(bytes, rounds, error)) {
        Check(!error.Text().empty());
        return 0;
    }
    for (RoundFormat format : {RoundFormat::Gpx, RoundFormat::GeoJson, RoundFormat::Kml})
        ExportRounds(rounds, format, "fuzz", NineHours);
    std::vector<SessionDistances> distances;
    for (const RoundSession& session : rounds.sessions) {
        RenderRoundSvg(LayOutRound(session));
        distances.push_back(MeasureSession(session));
    }
    SummariseClubs(distances);
    return 0;
}
