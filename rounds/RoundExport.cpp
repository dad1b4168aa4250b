/*
 * Turns a RoundFile into GPX, GeoJSON or KML text, each written into one string while walking the
 * sessions. All three writers share the same filters: FixesInTimeOrder drops unmappable fixes and
 * sorts the rest by time, and marks that fail IsMappable are skipped. Names and descriptions come
 * from MarkName and MarkDescription, and every piece of text passes through XmlEscaped or
 * JsonQuoted. Times go through ZonedTime, which asks the caller's UtcOffsetOf only about calendar
 * times; GPX asks for UTC, while GeoJSON and KML ask for local time with its offset. ExportRounds
 * picks the writer from a RoundFormat, which ParseRoundFormat reads from its lowercase name.
 */
#include "RoundExport.h"

#include "Cp932Converter.h"
#include "CsvFormat.h"
#include "UtcTime.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace teedesk {

namespace {

// Reads one UTF-8 character at `at`; a broken sequence gives U+FFFD for its first byte.
char32_t NextCharacter(std::string_view text, size_t& at)
{
    // Callers loop only while at < text.size(), so this byte always exists.
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is
    // 4. A continuation byte, or any byte from 0xF8 up, gives 0.
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    // A bad lead, or a sequence cut short by the end of the text, consumes just one byte, so the
    // next call starts again at the byte after it.
    if (length == 0 || text.size() - at < length) {
        ++at;
        return 0xFFFD;
    }
    // 0x7F >> length keeps the lead's payload bits: 5 bits for a 2-byte lead, 4 for a 3-byte lead
    // and 3 for a 4-byte lead.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        // Only the lead is consumed here, so the byte that broke the sequence is read again as the
        // start of a new character.
        if ((next & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        code = code << 6 | (next & 0x3F);
    }
    at += length;
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and surrogates all
    // become U+FFFD. The whole sequence has already been consumed by this point.
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0xFFFD;
    return code;
}

void AppendHex4(std::string& out, unsigned value)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kDigits[(value >> shift) & 0x0F];
}

std::string Coordinate(double value)
{
    std::string text;
    AppendFixed6(text, value);
    return text;
}

std::vector<const RoundFix*> FixesInTimeOrder(const RoundSession& session)
{
    std::vector<const RoundFix*> fixes;
    fixes.reserve(session.fixes.size());
    for (const RoundFix& fix : session.fixes)
        if (IsMappable(fix.latitude, fix.longitude))
            fixes.push_back(&fix);
    // Holds pointers into session.fixes, which stay valid while the session lives unchanged. The
    // stable sort keeps file order among fixes with equal times.
    std::stable_sort(fixes.begin(), fixes.end(), [](const RoundFix* a, const RoundFix* b) { return a->time < b->time; });
    return fixes;
}

// A club or lie that is missing, empty or "-" counts as not recorded.
bool Recorded(const std::optional<std::string>& value) { return value && !value->empty() && *value != "-"; }

// The mark's details for a description: course, hole, kind and number, club, lie, time.
std::string MarkDescription(const RoundMark& mark)
{
    // Without a course name the mark is described by "C" and its course id, as in HoleLabel.
    std::string text = mark.courseName.empty() ? "C" + std::to_string(mark.courseId) : mark.courseName;
    text += " hole " + std::to_string(mark.hole);
    text += mark.putt ? ", putt " : ", shot ";
    text += std::to_string(mark.additionalNumber);
    if (Recorded(mark.club))
        text += ", " + *mark.club;
    if (Recorded(mark.lie))
        text += ", " + *mark.lie;
    text += ", " + IsoLocalTime(mark.time);
    return text;
}

const char* FixName(int fixMode)
{
    // Fix modes 2 and 3 are the 2D and 3D fixes the CSV keeps.
    switch (fixMode) {
    case 2: return "2d";
    case 3: return "3d";
    // Any other mode writes no fix element.
    default: return nullptr;
    }
}

std::tm BrokenDown(const RoundTime& time)
{
    // Zeroing the struct leaves every field not set below, tm_isdst included, at 0.
    std::tm fields{};
    // tm counts years from 1900 and months from 0: 2016-05 becomes 116 and 4.
    fields.tm_year = time.year - 1900;
    fields.tm_mon = time.month - 1;
    fields.tm_mday = time.day;
    fields.tm_hour = time.hour;
    fields.tm_min = time.minute;
    fields.tm_sec = time.second;
    return fields;
}

// In UTC with a "Z", or the local time with its offset; as it is when no offset is known.
std::string ZonedTime(const RoundTime& time, const UtcOffsetOf& offsetOf, bool inUtc)
{
    // The callback is asked only about calendar times. An empty callback counts as having no
    // offset.
    const std::optional<int> offset = offsetOf && IsCalendarTime(time) ? offsetOf(time) : std::nullopt;
    if (!offset)
        return IsoLocalTime(time);
    if (!inUtc)
        return IsoLocalTime(time) + UtcOffsetText(*offset);
    std::tm local = BrokenDown(time);
    // The offset is east-positive, so subtracting it moves local time to UTC: 08:30 at +540
    // minutes becomes 23:30 on the day before.
    const std::time_t seconds = UtcTime::Seconds(local) - std::time_t{*offset} * 60;
    std::tm utc{};
    // If the seconds cannot be broken down again, the time is written as it is, without a zone.
    if (!UtcTime::Fields(seconds, utc))
        return IsoLocalTime(time);
    const RoundTime converted{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
    return IsoLocalTime(converted) + "Z";
}

std::string XmlTime(const RoundTime& time, const char* element, const UtcOffsetOf& offset, bool inUtc)
{
    // A non-calendar time produces no element at all, so the point is written without a time.
    if (!IsCalendarTime(time))
        return {};
    return std::string("<") + element + ">" + ZonedTime(time, offset, inUtc) + "</" + element + ">";
}

} // namespace

std::optional<RoundFormat> ParseRoundFormat(std::string_view name)
{
    if (name == "gpx")
        return RoundFormat::Gpx;
    if (name == "geojson")
        return RoundFormat::GeoJson;
    if (name == "kml")
        return RoundFormat::Kml;
    return std::nullopt;
}

std::string XmlEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Every character is decoded and encoded again, so broken UTF-8 in the input comes out as
    // U+FFFD and never as invalid bytes.
    for (size_t at = 0; at < text.size();) {
        const char32_t code = NextCharacter(text, at);
        switch (code) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // Both quote characters are escaped, so the result fits inside either kind of attribute
        // delimiter.
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // XML 1.0 has no place for other control characters, nor for U+FFFE and U+FFFF.
            if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0xFFFE || code == 0xFFFF)
                break;
            AppendUtf8(out, code);
        }
    }
    return out;
}

std::string JsonQuoted(std::string_view text)
{
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const char32_t code = NextCharacter(text, at);
        switch (code) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (code < 0x20)
                AppendHex4(out, static_cast<unsigned>(code));
            else
                AppendUtf8(out, code);
        }
    }
    out += '"';
    return out;
}

std::optional<int> ComputerUtcOffset(const RoundTime& time)
{
    return UtcTime::LocalOffsetMinutes(BrokenDown(time));
}

std::string UtcOffsetText(int minutes)
{
    char text[16];
    // The sign is written separately, so -210 gives -03:30. The % 100 keeps the hours to two
    // digits, so the text always fits the buffer.
    const int size = minutes < 0 ? -minutes : minutes;
    std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', size / 60 % 100, size % 60);
    return text;
}

std::string SessionTitle(const RoundSession& session)
{
    std::string title = "SESSION" + std::to_string(session.number) + " " + IsoLocalTime(session.start);
    if (!session.golfCourseName.empty())
        title += " " + session.golfCourseName;
    return title;
}

std::string MarkName(const RoundMark& mark)
{
    std::string name = "H" + std::to_string(mark.hole) + (mark.putt ? " P" : " S") + std::to_string(mark.additionalNumber);
    if (Recorded(mark.club))
        name += " " + *mark.club;
    if (Recorded(mark.lie))
        name += " " + *mark.lie;
    return name;
}

std::string ExportGpx(const RoundFile& rounds, std::string_view creator, const UtcOffsetOf& offset)
{
    // creator is escaped because it is placed inside a double-quoted attribute.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"" + XmlEscaped(creator) + "\""
                      " xmlns=\"http://www.topografix.com/GPX/1/1\""
                      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                      " xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">\n";
    // Waypoints come before tracks in a GPX file.
    for (const RoundSession& session : rounds.sessions) {
        for (const RoundMark& mark : session.marks) {
            if (!IsMappable(mark.latitude, mark.longitude))
                continue;
            out += "  <wpt lat=\"" + Coordinate(mark.latitude) + "\" lon=\"" + Coordinate(mark.longitude) + "\">";
            // GPX asks for UTC (true), matching its schema's times.
            out += XmlTime(mark.time, "time", offset, true);
            out += "<name>" + XmlEscaped(MarkName(mark)) + "</name>";
            // The description repeats the session number, because waypoints are listed apart from
            // their session's track.
            out += "<desc>" + XmlEscaped("SESSION" + std::to_string(session.number) + ", " + MarkDescription(mark)) +
                   "</desc>";
            out += mark.putt ? "<type>putt</type>" : "<type>shot</type>";
            out += "</wpt>\n";
        }
    }
    // The sessions are walked a second time for the tracks, since every session's waypoints must
    // already be written above.
    for (const RoundSession& session : rounds.sessions) {
        out += "  <trk><name>" + XmlEscaped(SessionTitle(session)) + "</name>";
        // A negative session number is written as 0, because the GPX number element takes no sign.
        out += "<number>" + std::to_string(std::max(session.number, 0)) + "</number>\n    <trkseg>\n";
        for (const RoundFix* fix : FixesInTimeOrder(session)) {
            out += "      <trkpt lat=\"" + Coordinate(fix->latitude) + "\" lon=\"" + Coordinate(fix->longitude) + "\">";
            out += XmlTime(fix->time, "time", offset, true);
            if (const char* name = FixName(fix->fixMode))
                out += std::string("<fix>") + name + "</fix>";
            // A negative satellite count leaves out the sat element.
            if (fix->satellites >= 0)
                out += "<sat>" + std::to_string(fix->satellites) + "</sat>";
            out += "</trkpt>\n";
        }
        out += "    </trkseg>\n  </trk>\n";
    }
    out += "</gpx>\n";
    return out;
}

std::string ExportGeoJson(const RoundFile& rounds, const UtcOffsetOf& offset)
{
    std::string out = "{\"type\":\"FeatureCollection\",\"features\":[";
    bool first = true;
    // next writes the separator before each feature. That leaves no trailing comma, and an empty
    // file gives an empty features array.
    const auto next = [&] {
        out += first ? "\n" : ",\n";
        first = false;
    };
    // GeoJSON positions put longitude first.
    const auto position = [](double longitude, double latitude) {
        return "[" + Coordinate(longitude) + "," + Coordinate(latitude) + "]";
    };
    for (const RoundSession& session : rounds.sessions) {
        const std::vector<const RoundFix*> fixes = FixesInTimeOrder(session);
        next();
        out += "{\"type\":\"Feature\",\"geometry\":";
        // A line needs two positions; one fix is a point, none no geometry at all.
        if (fixes.size() >= 2) {
            out += "{\"type\":\"LineString\",\"coordinates\":[";
            for (size_t k = 0; k < fixes.size(); ++k) {
                if (k > 0)
                    out += ',';
                out += position(fixes[k]->longitude, fixes[k]->latitude);
            }
            out += "]}";
        } else if (fixes.size() == 1) {
            out += "{\"type\":\"Point\",\"coordinates\":" + position(fixes[0]->longitude, fixes[0]->latitude) + "}";
        } else {
            out += "null";
        }
        // Every session gets a track feature, even one with null geometry, so its start time and
        // fix count are always written.
        out += ",\"properties\":{\"kind\":\"track\",\"session\":" + std::to_string(session.number) +
               ",\"start\":" + JsonQuoted(ZonedTime(session.start, offset, false)) +
               ",\"golfCourse\":" + JsonQuoted(session.golfCourseName) +
               ",\"fixes\":" + std::to_string(fixes.size()) + "}}";

        for (const RoundMark& mark : session.marks) {
            if (!IsMappable(mark.latitude, mark.longitude))
                continue;
            next();
            out += "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":" +
                   position(mark.longitude, mark.latitude) + "},\"properties\":{";
            out += std::string("\"kind\":") + (mark.putt ? "\"putt\"" : "\"shot\"");
            out += ",\"session\":" + std::to_string(session.number);
            out += ",\"name\":" + JsonQuoted(MarkName(mark));
            out += ",\"courseId\":" + std::to_string(mark.courseId);
            out += ",\"course\":" + JsonQuoted(mark.courseName);
            out += ",\"hole\":" + std::to_string(mark.hole);
            out += ",\"number\":" + std::to_string(mark.additionalNumber);
            out += ",\"time\":" + JsonQuoted(ZonedTime(mark.time, offset, false));
            // Unlike in MarkName, club and lie are written whenever present, even when empty or
            // "-".
            if (mark.club)
                out += ",\"club\":" + JsonQuoted(*mark.club);
            if (mark.lie)
                out += ",\"lie\":" + JsonQuoted(*mark.lie);
            out += "}}";
        }
    }
    // If no feature was written, the array closes on the same line.
    out += first ? "]}\n" : "\n]}\n";
    return out;
}

std::string ExportKml(const RoundFile& rounds, std::string_view creator, const UtcOffsetOf& offset)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document><name>Play data</name>"
                      "<description>" + XmlEscaped(creator) + "</description>\n"
                      "<Style id=\"track\"><LineStyle><color>ff0080ff</color><width>3</width></LineStyle></Style>\n"
                      "<Style id=\"shot\"><IconStyle><scale>0.8</scale></IconStyle></Style>\n"
                      "<Style id=\"putt\"><IconStyle><scale>0.5</scale></IconStyle></Style>\n";
    // KML coordinates are longitude,latitude; the tuples below are separated by spaces.
    const auto position = [](double longitude, double latitude) {
        return Coordinate(longitude) + "," + Coordinate(latitude);
    };
    for (const RoundSession& session : rounds.sessions) {
        const std::vector<const RoundFix*> fixes = FixesInTimeOrder(session);
        out += "<Folder><name>" + XmlEscaped(SessionTitle(session)) + "</name>\n";
        out += "<Placemark><name>" + XmlEscaped(SessionTitle(session)) + "</name>";
        // The TimeSpan is written only when both ends are calendar times. Otherwise XmlTime would
        // leave begin or end empty.
        if (!fixes.empty() && IsCalendarTime(fixes.front()->time) && IsCalendarTime(fixes.back()->time))
            out += "<TimeSpan>" + XmlTime(fixes.front()->time, "begin", offset, false) +
                   XmlTime(fixes.back()->time, "end", offset, false) +
                   "</TimeSpan>";
        out += "<styleUrl>#track</styleUrl>";
        // With no fix at all, the placemark keeps its name and style but has no geometry.
        if (fixes.size() >= 2) {
            out += "<LineString><tessellate>1</tessellate><coordinates>";
            for (size_t k = 0; k < fixes.size(); ++k) {
                if (k > 0)
                    out += ' ';
                out += position(fixes[k]->longitude, fixes[k]->latitude);
            }
            out += "</coordinates></LineString>";
        } else if (fixes.size() == 1) {
            out += "<Point><coordinates>" + position(fixes[0]->longitude, fixes[0]->latitude) + "</coordinates></Point>";
        }
        out += "</Placemark>\n";
        for (const RoundMark& mark : session.marks) {
            if (!IsMappable(mark.latitude, mark.longitude))
                continue;
            out += "<Placemark><name>" + XmlEscaped(MarkName(mark)) + "</name>";
            out += "<description>" + XmlEscaped(MarkDescription(mark)) + "</description>";
            // The TimeStamp wrapper is written only when XmlTime will produce a when element
            // inside it.
            if (IsCalendarTime(mark.time))
                out += "<TimeStamp>" + XmlTime(mark.time, "when", offset, false) + "</TimeStamp>";
            out += mark.putt ? "<styleUrl>#putt</styleUrl>" : "<styleUrl>#shot</styleUrl>";
            out += "<Point><coordinates>" + position(mark.longitude, mark.latitude) + "</coordinates></Point>";
            out += "</Placemark>\n";
        }
        out += "</Folder>\n";
    }
    out += "</Document>\n</kml>\n";
    return out;
}

std::string ExportRounds(const RoundFile& rounds, RoundFormat format, std::string_view creator,
                         const UtcOffsetOf& offset)
{
    switch (format) {
    case RoundFormat::Gpx: return ExportGpx(rounds, creator, offset);
    case RoundFormat::GeoJson: return ExportGeoJson(rounds, offset);
    case RoundFormat::Kml: return ExportKml(rounds, creator, offset);
    }
    // Reached only for a value outside the enum; it gives empty text.
    return {};
}

} // namespace teedesk
