#pragma once
// Cuts a play data CSV file into records and a record into fields.
//
// Our own lines are wholly quoted and escape nothing, so they split on the quote-comma-quote
// boundary and a record goes on, over line feeds inside a field, until a line ends in a closing
// quote. Anything else (a spreadsheet's re-save) is read the common way: commas, with "" inside
// quotes standing for one quote. CR before a line feed is dropped.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace teedesk {

// One record's fields, and how to join neighbours back into a field that held the separator.
struct CsvFields {
    std::vector<std::string> values;
    std::string_view separator;

    size_t size() const { return values.size(); }
    const std::string& operator[](size_t index) const { return values[index]; }
    std::string Join(size_t from, size_t to) const;
};

class CsvLineSplitter {
public:
    // `bytes` must outlive the splitter and the records it hands out.
    explicit CsvLineSplitter(std::string_view bytes) : m_rest(bytes) {}

    enum class Step { Record, End, CutShort };

    // The next record without its line ends, and the 1-based number of its first line.
    // CutShort when the bytes end inside a quoted field; `line` then names where that record starts.
    Step Next(std::string_view& record, size_t& line);

    static CsvFields Split(std::string_view record);

    // The separator of our own wholly quoted records.
    static constexpr std::string_view kQuotedSeparator = "\",\"";

private:
    std::string_view m_rest;
    size_t m_line = 1;
};

} // namespace teedesk
