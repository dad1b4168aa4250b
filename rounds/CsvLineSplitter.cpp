#include "CsvLineSplitter.h"

namespace teedesk {

namespace {

std::string_view WithoutCarriageReturns(std::string_view line)
{
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// The length of the record at the start of `bytes`, its line ends included: one line, or
// more while a quoted field holds a line feed. Our own records are wholly quoted and escape
// nothing, so one goes on until a line ends in a closing quote (not in an opening one after
// a separator); other records count their quotes the common way. False when the bytes end
// inside a quoted field.
bool RecordLength(std::string_view bytes, size_t& length, size_t& lines)
{
    const bool ours = !bytes.empty() && bytes.front() == '"';
    bool insideQuotes = false;
    size_t scanned = 0;
    lines = 1;
    for (size_t end = bytes.find('\n');; end = bytes.find('\n', end + 1), ++lines) {
        const std::string_view record = WithoutCarriageReturns(bytes.substr(0, end));
        bool open;
        if (ours) {
            open = record.size() < 2 || record.back() != '"' || record.ends_with(CsvLineSplitter::kQuotedSeparator);
        } else {
            for (; scanned < record.size(); ++scanned)
                insideQuotes ^= record[scanned] == '"';
            open = insideQuotes;
        }
        if (end == std::string_view::npos) {
            length = bytes.size();
            return !open;
        }
        if (!open) {
            length = end + 1;
            return true;
        }
    }
}

} // namespace

std::string CsvFields::Join(size_t from, size_t to) const
{
    std::string text;
    for (size_t k = from; k < to; ++k) {
        if (k > from)
            text += separator;
        text += values[k];
    }
    return text;
}

CsvLineSplitter::Step CsvLineSplitter::Next(std::string_view& record, size_t& line)
{
    line = m_line;
    if (m_rest.empty())
        return Step::End;
    size_t length = 0, lines = 0;
    if (!RecordLength(m_rest, length, lines))
        return Step::CutShort;
    record = m_rest.substr(0, length);
    if (record.ends_with('\n'))
        record.remove_suffix(1);
    record = WithoutCarriageReturns(record);
    m_rest.remove_prefix(length);
    m_line += lines;
    return Step::Record;
}

CsvFields CsvLineSplitter::Split(std::string_view record)
{
    CsvFields fields;
    if (record.size() >= 2 && record.front() == '"' && record.back() == '"') {
        fields.separator = kQuotedSeparator;
        std::string_view inner = record.substr(1, record.size() - 2);
        for (;;) {
            const size_t at = inner.find(kQuotedSeparator);
            fields.values.emplace_back(inner.substr(0, at));
            if (at == std::string_view::npos)
                break;
            inner.remove_prefix(at + kQuotedSeparator.size());
        }
        return fields;
    }
    fields.separator = ",";
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < record.size(); ++i) {
        const char c = record[i];
        if (quoted) {
            if (c == '"' && i + 1 < record.size() && record[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.values.push_back(std::move(field));
            field.clear();
        } else {
            field += c;
        }
    }
    fields.values.push_back(std::move(field));
    return fields;
}

} // namespace teedesk
