/*
 * Turns the bytes of a play data file into a RoundFile. ReadRounds first drops a UTF-8 byte order
 * mark, rejects NUL bytes, and runs text that is not valid UTF-8 through Cp932Converter. It then
 * feeds each non-blank CSV record to Reader. Reader is a line-by-line state machine: an optional
 * model tag, then SESSION lines, each followed by "GPS", a column line and fixes, with optional
 * ACC and MRK sections that each have a column line before their data. Each parsed session, fix,
 * ACC time and mark is appended to the last session. The first failure records a line number and
 * message and stops the read. ReadRoundFile loads a path in chunks under a size cap and puts the
 * path in front of any error.
 */
#include "RoundReader.h"

#include "Cp932Converter.h"
#include "CsvLineSplitter.h"
#include "SystemFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace teedesk {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A fix line must use exactly 10 fields, but the GPS column line is accepted with 10 to 13 names.
constexpr size_t kFixColumns = 10;      // of the 13 the column line names
constexpr size_t kGpsNamedColumns = 13;
// An MRK column line names either 11 fields or 13. The extra two are lie and club, read after the
// seven fixed columns.
constexpr size_t kMarkColumns = 11;
constexpr size_t kMarkColumnsWithClub = 13;
constexpr size_t kMarkFixedColumnsAfterNames = 7; // Hole No to Latitude

// Decodes each multibyte sequence in full. It rejects stray continuation bytes and lead bytes
// longer than four, sequences cut off at the end, overlong forms, values above 0x10FFFF and
// surrogates.
bool IsValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32_t code;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2;
            code = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            code = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            code = byte & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        // Indexed by sequence length: the smallest code that needs that many bytes. The pair C0 80
        // decodes to 0, which is below 0x80, so it is rejected as overlong.
        static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Only spaces and tabs are stripped. Any other character is left in place.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// std::from_chars refuses a leading '+', so it is dropped here first. The whole trimmed text must
// be consumed, so "12x" fails, and a value that overflows int fails with result_out_of_range.
bool ParseInt(std::string_view text, int& value)
{
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseDouble(std::string_view text, double& value)
{
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Two numbers and a separator, as "2016-05-12" or "08:30:05"; a re-save may drop leading zeros.
bool ParseTriple(std::string_view text, const char* separators, int& first, int& second, int& third)
{
    // The second separator must be the same character as the first. "08:30:05" splits at 2 and 5,
    // while "2016-05/12" finds no second '-' and fails.
    text = Trimmed(text);
    const size_t a = text.find_first_of(separators);
    if (a == std::string_view::npos)
        return false;
    const size_t b = text.find(text[a], a + 1);
    if (b == std::string_view::npos)
        return false;
    return ParseInt(text.substr(0, a), first) && ParseInt(text.substr(a + 1, b - a - 1), second) &&
           ParseInt(text.substr(b + 1), third);
}

bool ParseDate(std::string_view text, RoundTime& time)
{
    return ParseTriple(text, "-/", time.year, time.month, time.day) && time.year >= 0;
}

bool ParseClock(std::string_view text, RoundTime& time)
{
    return ParseTriple(text, ":", time.hour, time.minute, time.second) && time.hour >= 0 && time.minute >= 0 &&
           time.second >= 0;
}

// "YYYYMMDD_hhmmss".
bool ParseStamp(std::string_view text, RoundTime& time)
{
    // Checking every character for a digit before ParseInt keeps signs and inner spaces out. In
    // "20160512_083005", the year is taken from characters 0 to 3, month 4–5, day 6–7, hour 9–10,
    // minute 11–12 and second 13–14.
    text = Trimmed(text);
    if (text.size() != 15 || text[8] != '_')
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != 8 && (text[i] < '0' || text[i] > '9'))
            return false;
    return ParseInt(text.substr(0, 4), time.year) && ParseInt(text.substr(4, 2), time.month) &&
           ParseInt(text.substr(6, 2), time.day) && ParseInt(text.substr(9, 2), time.hour) &&
           ParseInt(text.substr(11, 2), time.minute) && ParseInt(text.substr(13, 2), time.second);
}

// Matches "SESSION" followed directly by digits only, so "SESSION" alone and "SESSION 3" both
// fail.
bool IsSessionField(std::string_view field, int& number)
{
    field = Trimmed(field);
    constexpr std::string_view kPrefix = "SESSION";
    if (field.substr(0, kPrefix.size()) != kPrefix)
        return false;
    const std::string_view digits = field.substr(kPrefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    return ParseInt(digits, number);
}

// True only when the line has exactly one field, so "GPS,x" is not the GPS word.
bool IsWord(const CsvFields& fields, std::string_view word)
{
    return fields.size() == 1 && Trimmed(fields[0]) == word;
}

// A re-save may pad a short line with empty fields up to the longest one.
size_t UsedFields(const CsvFields& fields)
{
    // For the fields "a","b","","" the result is 2.
    size_t count = fields.size();
    while (count > 0 && Trimmed(fields[count - 1]).empty())
        --count;
    return count;
}

// Each data section has a preceding columns state, so its column line must be read before any data
// line.
enum class Section { None, GpsColumns, Gps, AccColumns, Acc, MrkColumns, Mrk };

// Holds references to the caller's RoundFile and error, appending to the last session as lines
// arrive. Line must be called in file order, then Finish once at the end.
class Reader {
public:
    Reader(RoundFile& rounds, RoundReadError& error) : rounds_(rounds), error_(error) {}

    bool Line(size_t number, std::string_view line)
    {
        lineNumber_ = number;
        const CsvFields fields = CsvLineSplitter::Split(line);
        if (awaitingGps_) {
            // The session line and "GPS" go out in one write; nothing comes between them.
            awaitingGps_ = false;
            if (!IsWord(fields, "GPS"))
                return Fail("expected the \"GPS\" line after the session line");
            section_ = Section::GpsColumns;
            return true;
        }
        // Before the first session only a model tag (accepted once) or a SESSION line may appear.
        // The tag "bandF" sets modelTag 1 and "bandA" sets 2.
        if (rounds_.sessions.empty() && section_ == Section::None) {
            if (!sawTag_ && (IsWord(fields, "bandF") || IsWord(fields, "bandA"))) {
                sawTag_ = true;
                rounds_.modelTag = Trimmed(fields[0]) == "bandF" ? 1 : 2;
                return true;
            }
            int sessionNumber = 0;
            if (fields.size() == 0 || !IsSessionField(fields[0], sessionNumber))
                return Fail("not a play data file: expected a model tag or a SESSION line");
        }

        int sessionNumber = 0;
        if (IsSessionField(fields[0], sessionNumber))
            return SessionLine(sessionNumber, fields);
        // "GPS" is accepted only as the line right after a session line, which is handled above.
        if (IsWord(fields, "GPS"))
            return Fail("a GPS section outside a session's start");
        // ACC and MRK may start from any point within a session once its GPS column line has been
        // read; Enter checks that.
        if (IsWord(fields, "ACC"))
            return Enter(Section::AccColumns);
        if (IsWord(fields, "MRK"))
            return Enter(Section::MrkColumns);

        switch (section_) {
        case Section::None:
            return Fail("expected the \"GPS\" line after the session line");
        case Section::GpsColumns:
            // The GPS column line must start with "date" and name between 10 and 13 columns.
            if (fields.size() < kFixColumns || Trimmed(fields[0]) != "date" || fields.size() > kGpsNamedColumns)
                return Fail("expected the GPS column line");
            section_ = Section::Gps;
            return true;
        case Section::Gps:
            return FixLine(fields);
        case Section::AccColumns:
            if (UsedFields(fields) != 2 || Trimmed(fields[0]) != "date")
                return Fail("expected the ACC column line");
            section_ = Section::Acc;
            return true;
        case Section::Acc:
            return AccLine(fields);
        case Section::MrkColumns:
            // The count kept here decides how many fixed columns MarkLine expects and whether it
            // reads lie and club.
            markColumns_ = UsedFields(fields);
            if ((markColumns_ != kMarkColumns && markColumns_ != kMarkColumnsWithClub) || Trimmed(fields[0]) != "GCID")
                return Fail("expected the MRK column line");
            section_ = Section::Mrk;
            return true;
        case Section::Mrk:
            return MarkLine(fields);
        }
        return Fail("unexpected line");
    }

    bool Finish()
    {
        // A session whose GPS column line was reached but which has no fixes still passes. So does
        // an ACC or MRK header with no column line after it.
        if (awaitingGps_ || section_ == Section::GpsColumns)
            return Fail("the last session stops before its GPS column line");
        return true;
    }

private:
    // Stores the current line number with the message and always returns false, so callers can
    // return Fail(...) directly.
    bool Fail(std::string message)
    {
        error_.line = lineNumber_;
        error_.message = std::move(message);
        return false;
    }

    // Requires a session whose GPS column line has already been read.
    bool Enter(Section columns)
    {
        if (rounds_.sessions.empty() || section_ == Section::None || section_ == Section::GpsColumns)
            return Fail("a section outside a session");
        section_ = columns;
        return true;
    }

    bool SessionLine(int number, const CsvFields& fields)
    {
        if (fields.size() < 3)
            return Fail("a session line needs its number, time and golf course name");
        RoundSession session;
        session.number = number;
        if (!ParseStamp(fields[1], session.start))
            return Fail("the session's time is not YYYYMMDD_hhmmss");
        // The golf course name is rejoined from the third field to the end, so a name holding the
        // separator is kept whole.
        session.golfCourseName = fields.Join(2, fields.size());
        rounds_.sessions.push_back(std::move(session));
        section_ = Section::None;
        // The next line must be "GPS".
        awaitingGps_ = true;
        return true;
    }

    bool FixLine(const CsvFields& fields)
    {
        // The fields in order are date, time, longitude, latitude, satellites, fix type, fix mode,
        // golf course ID, course ID and hole. Extra fields are allowed only if they are empty.
        if (UsedFields(fields) != kFixColumns)
            return Fail("a GPS line needs 10 fields");
        RoundFix fix;
        if (!ParseDate(fields[0], fix.time) || !ParseClock(fields[1], fix.time))
            return Fail("a GPS line's date or time cannot be read");
        if (!ParseDouble(fields[2], fix.longitude) || !ParseDouble(fields[3], fix.latitude))
            return Fail("a GPS line's longitude or latitude is not a number");
        if (!ParseInt(fields[4], fix.satellites) || !ParseInt(fields[5], fix.fixType) ||
            !ParseInt(fields[6], fix.fixMode) || !ParseInt(fields[7], fix.golfCourseId) ||
            !ParseInt(fields[8], fix.courseId) || !ParseInt(fields[9], fix.hole))
            return Fail("a GPS line's counts are not whole numbers");
        rounds_.sessions.back().fixes.push_back(fix);
        return true;
    }

    bool AccLine(const CsvFields& fields)
    {
        RoundTime time;
        if (UsedFields(fields) != 2 || !ParseDate(fields[0], time) || !ParseClock(fields[1], time))
            return Fail("an ACC line needs a date and a time");
        // Only the time of an ACC line is kept.
        rounds_.sessions.back().accEvents.push_back(time);
        return true;
    }

    // GCID, golf course name, CID, course name, then fixed forms. A name holding the separator
    // splits into more fields: the golf course name is known from the session line, and the
    // course name takes whatever lies between CID and the fixed columns.
    bool MarkLine(const CsvFields& fields)
    {
        const size_t used = UsedFields(fields);
        if (used < markColumns_)
            return Fail("an MRK line needs " + std::to_string(markColumns_) + " fields");
        // Fields in names only add to the front, so the fixed columns are counted back from the
        // end. With a 13-column header, fixedCount is 7 + 2 = 9; for 15 used fields, fixedStart is
        // 6.
        const size_t fixedCount = kMarkFixedColumnsAfterNames + (markColumns_ - kMarkColumns);
        const size_t fixedStart = used - fixedCount;
        const RoundSession& session = rounds_.sessions.back();

        RoundMark mark;
        if (!ParseInt(fields[0], mark.golfCourseId))
            return Fail("an MRK line's GCID is not a whole number");
        size_t courseIdAt = 2;
        // Without extra fields each name is a single field and the CID sits at index 2.
        if (used > markColumns_) {
            // How many fields the session's own golf course name makes.
            size_t nameFields = 1;
            // A session name with one separator makes two fields, which puts the CID at index 3.
            for (size_t at = session.golfCourseName.find(fields.separator); at != std::string::npos;
                 at = session.golfCourseName.find(fields.separator, at + 1))
                ++nameFields;
            courseIdAt = 1 + nameFields;
            // The course name must keep at least one field between the CID and the fixed columns.
            // The rejoined golf course name must also equal the session's name.
            if (courseIdAt + 1 >= fixedStart || fields.Join(1, courseIdAt) != session.golfCourseName)
                return Fail("an MRK line's names hold the field separator and cannot be told apart");
        }
        mark.golfCourseName = fields.Join(1, courseIdAt);
        if (!ParseInt(fields[courseIdAt], mark.courseId))
            return Fail("an MRK line's CID is not a whole number");
        mark.courseName = fields.Join(courseIdAt + 1, fixedStart);

        // From f onward the columns are hole, date, time, "s" or "p", additional number,
        // longitude, latitude, then lie and club when present.
        const size_t f = fixedStart;
        if (!ParseInt(fields[f], mark.hole))
            return Fail("an MRK line's hole is not a whole number");
        if (!ParseDate(fields[f + 1], mark.time) || !ParseClock(fields[f + 2], mark.time))
            return Fail("an MRK line's date or time cannot be read");
        const std::string_view kind = Trimmed(fields[f + 3]);
        if (kind != "s" && kind != "p")
            return Fail("an MRK line's shot or putt is neither \"s\" nor \"p\"");
        mark.putt = kind == "p";
        if (!ParseInt(fields[f + 4], mark.additionalNumber))
            return Fail("an MRK line's additional number is not a whole number");
        if (!ParseDouble(fields[f + 5], mark.longitude) || !ParseDouble(fields[f + 6], mark.latitude))
            return Fail("an MRK line's longitude or latitude is not a number");
        if (markColumns_ == kMarkColumnsWithClub) {
            mark.lie = std::string(Trimmed(fields[f + 7]));
            mark.club = std::string(Trimmed(fields[f + 8]));
        }
        rounds_.sessions.back().marks.push_back(std::move(mark));
        return true;
    }

    RoundFile& rounds_;
    RoundReadError& error_;
    size_t lineNumber_ = 0;
    bool sawTag_ = false;
    bool awaitingGps_ = false;
    Section section_ = Section::None;
    size_t markColumns_ = kMarkColumns;
};

} // namespace

std::string RoundReadError::Text() const
{
    return line == 0 ? message : "line " + std::to_string(line) + ": " + message;
}

// Both outputs are reset first. On a failure, rounds keeps whatever was appended before the
// failing line.
bool ReadRounds(std::string_view bytes, RoundFile& rounds, RoundReadError& error)
{
    rounds = RoundFile{};
    error = RoundReadError{};
    const bool hadMark = bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    if (hadMark)
        bytes.remove_prefix(kByteOrderMark.size());
    // A file holding only the byte order mark is not rejected here. It then reaches the reader
    // with no records.
    if (!hadMark && bytes.empty()) {
        error.message = "not a play data file: the file is empty";
        return false;
    }
    if (bytes.find('\0') != std::string_view::npos) {
        error.message = "not a play data file: it holds binary data";
        return false;
    }

    // A spreadsheet may have saved the file back in the system's code page.
    std::string converted;
    if (!IsValidUtf8(bytes)) {
        Cp932Converter converter;
        // A byte order mark declares UTF-8, so text that still fails the check is refused rather
        // than converted.
        if (hadMark || !converter.isOpen() || !converter.AppendUtf8(bytes, converted)) {
            error.message = "not a play data file: the text is not UTF-8";
            return false;
        }
        // From here on, bytes views the converted string, which lives until the function returns.
        bytes = converted;
    }

    Reader reader(rounds, error);
    CsvLineSplitter splitter(bytes);
    std::string_view record;
    size_t number = 0;
    for (;;) {
        const CsvLineSplitter::Step step = splitter.Next(record, number);
        if (step == CsvLineSplitter::Step::End)
            break;
        if (step == CsvLineSplitter::Step::CutShort) {
            error.line = number;
            error.message = "the file ends inside a quoted field: it looks cut short";
            return false;
        }
        // Blank and whitespace-only records are skipped, so the reader's state never sees them.
        if (!Trimmed(record).empty() && !reader.Line(number, record))
            return false;
    }
    return reader.Finish();
}

bool ReadRoundFile(const std::string& path, RoundFile& rounds, std::string& error)
{
    std::ifstream in(SystemFile::Path(path), std::ios::binary);
    if (!in) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string bytes;
    char chunk[64 * 1024];
    // The last read may fail with a partial chunk; gcount() is still above zero then, so the tail
    // is appended.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        const std::string_view got(chunk, static_cast<size_t>(in.gcount()));
        // Stops at once on a device or an image rather than reading it to the size limit.
        if (got.find('\0') != std::string_view::npos) {
            error = path + ": not a play data file: it holds binary data";
            return false;
        }
        bytes.append(got);
        // The limit is checked after each chunk, so up to one chunk past it is held before
        // failing. The shift by 20 turns bytes into whole MiB for the message.
        if (bytes.size() > kMaxRoundFileBytes) {
            error = path + ": not a play data file: larger than " + std::to_string(kMaxRoundFileBytes >> 20) + " MiB";
            return false;
        }
    }
    // At end of file read() sets fail and eof, which end the loop; only bad() means a real read
    // error.
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    RoundReadError readError;
    if (!ReadRounds(bytes, rounds, readError)) {
        error = path + ": " + readError.Text();
        return false;
    }
    return true;
}

} // namespace teedesk
