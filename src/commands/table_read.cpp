/*
 * Turns the text of a table into a header and rows of cells, or into a message saying where the
 * text stops being one. ReadTableText clears the result and picks a parser by the first character
 * that is not blank. ReadCsv splits the text into records and then holds each to the header's
 * width; ReadJson moves a JsonReader over the text and builds the rows once the keys of all
 * objects are known. A failure can leave the table partly filled, so its contents count only after
 * true.
 */
#include "commands/table_read.h"

#include <map>

#include "platform/cp437.h"

namespace nu {

namespace {

// Scans byte by byte, keeping the cell being filled, the record it will join and whether the next
// byte starts a field. Line breaks inside quotes also advance the line count, so messages still
// point at the right line.
bool ReadCsv(const std::string& text, ReadTable& table, std::string& problem) {
    std::vector<std::vector<TableCell>> records;
    std::vector<TableCell> record;
    TableCell cell;
    long line = 1;
    size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;  // a spreadsheet's byte order mark
    bool atFieldStart = true;
    auto endField = [&] {
        record.push_back(cell);
        cell = TableCell{};
        atFieldStart = true;
    };
    // No comma follows the last field of a record, so that field is closed here.
    auto endRecord = [&] {
        endField();
        // A blank line (a trailing one above all) is no record.
        if (!(record.size() == 1 && record[0].empty)) records.push_back(record);
        record.clear();
        ++line;
    };
    while (i < text.size()) {
        const char c = text[i];
        // A quote opens a quoted field only as its first byte; in ab"c it is ordinary text.
        if (atFieldStart && c == '"') {
            const long startLine = line;
            // Quotes make even "" a text of no characters, not an empty cell, so a line holding
            // just "" is kept as a record.
            cell.empty = false;
            for (++i;; ++i) {
                if (i >= text.size()) {
                    problem = "line " + std::to_string(startLine) + ": a quoted field is never closed";
                    return false;
                }
                if (text[i] == '"') {
                    // A doubled quote stands for one, so "a""b" reads as a"b. Both are stepped
                    // over, or the second would be taken for the closing quote.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        cell.text += '"';
                        ++i;
                        continue;
                    }
                    break;
                }
                if (text[i] == '\n') ++line;
                cell.text += text[i];
            }
            ++i;
            atFieldStart = false;
            if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                problem = "line " + std::to_string(line) + ": text after a quoted field";
                return false;
            }
            continue;
        }
        if (c == ',') {
            endField();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            endRecord();
            ++i;
        } else if (c == '\n') {
            endRecord();
        } else {
            cell.text += c;
            cell.empty = false;
            atFieldStart = false;
        }
        ++i;
    }
    // The last record may lack a line break. Text ending in "a," leaves one field in the record
    // and closes as two, the second empty; after a final line break nothing is pending.
    if (!record.empty() || !cell.empty) endRecord();
    if (records.empty()) {
        problem = "no header row";
        return false;
    }
    for (const TableCell& h : records[0]) table.header.push_back(h.text);
    for (size_t r = 1; r < records.size(); ++r) {
        // Row numbers count the kept records after the header, so blank lines and quoted line
        // breaks make them differ from line numbers.
        if (records[r].size() != table.header.size()) {
            problem = "row " + std::to_string(r) + " holds " + std::to_string(records[r].size()) +
                      " fields; the header names " + std::to_string(table.header.size());
            return false;
        }
        table.rows.push_back(records[r]);
    }
    return true;
}

// A cursor over the text, with i the next unread byte. Nothing rewinds it after a failure, so the
// first failure has to end the parse. It refers to the text without copying it, so the text must
// outlive it.
struct JsonReader {
    const std::string& t;
    size_t i = 0;
    std::string problem{};

    void Blank() {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n')) ++i;
    }
    // Skips blanks, then consumes c if it comes next. On a mismatch the cursor stays at the
    // unexpected character, so the caller can try another.
    bool Is(char c) {
        Blank();
        if (i < t.size() && t[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // The first message wins, so a caller's broader wording shows only when the inner method
    // recorded nothing.
    bool Fail(const std::string& what) {
        if (problem.empty()) problem = what + " at byte " + std::to_string(i + 1);
        return false;
    }
    bool Hex4(unsigned long& v) {
        if (i + 4 > t.size()) return false;
        v = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = t[i++];
            v <<= 4;
            if (h >= '0' && h <= '9')
                v |= static_cast<unsigned long>(h - '0');
            else if (h >= 'a' && h <= 'f')
                v |= static_cast<unsigned long>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                v |= static_cast<unsigned long>(h - 'A' + 10);
            else
                return false;
        }
        return true;
    }
    bool String(std::string& out) {
        if (!Is('"')) return Fail("a string was expected");
        for (;;) {
            if (i >= t.size()) return Fail("a string is never closed");
            const char c = t[i++];
            if (c == '"') return true;
            // Where char is signed, bytes from 0x80 up are negative; without the cast UTF-8 text
            // would be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i >= t.size()) return Fail("a string is never closed");
            const char e = t[i++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned long v = 0;
                    if (!Hex4(v)) return Fail("a broken \\u escape");
                    // Characters above U+FFFF come as two escapes, each carrying 10 bits. D83D
                    // then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    if (v >= 0xD800 && v <= 0xDBFF) {
                        unsigned long lo = 0;
                        if (i + 2 > t.size() || t[i] != '\\' || t[i + 1] != 'u')
                            return Fail("a lone surrogate");
                        i += 2;
                        if (!Hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return Fail("a lone surrogate");
                        v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
                    } else if (v >= 0xDC00 && v <= 0xDFFF) {
                        return Fail("a lone surrogate");
                    }
                    out += Utf8Encode(static_cast<char32_t>(v));
                    break;
                }
                default:
                    return Fail("an unknown escape");
            }
        }
    }
    // null leaves the cell as it was built, marked empty, while "" becomes a text of no
    // characters. true, false and nested values are refused.
    bool Value(TableCell& cell) {
        Blank();
        if (t.compare(i, 4, "null") == 0) {
            i += 4;
            return true;
        }
        cell.empty = false;
        if (i < t.size() && t[i] == '"') return String(cell.text);
        const size_t start = i;
        while (i < t.size() && (std::string_view("+-.0123456789eE").find(t[i]) != std::string_view::npos))
            ++i;
        if (i == start) return Fail("a number, a string or null was expected");
        // A number stays as written, so 1.50 keeps its last zero.
        cell.text = t.substr(start, i - start);
        return true;
    }
};

bool ReadJson(const std::string& text, ReadTable& table, std::string& problem) {
    JsonReader j{text};
    std::map<std::string, size_t> column;
    std::vector<std::map<size_t, TableCell>> objects;
    if (!j.Is('[')) return j.Fail("[ was expected"), problem = j.problem, false;
    if (!j.Is(']')) {
        // A comma promises another object, so a trailing comma fails at the missing brace.
        do {
            if (!j.Is('{')) {
                j.Fail("object " + std::to_string(objects.size() + 1) + ": { was expected");
                problem = j.problem;
                return false;
            }
            std::map<size_t, TableCell> object;
            if (!j.Is('}')) {
                do {
                    std::string key;
                    TableCell cell;
                    if (!j.String(key) || !j.Is(':') || !j.Value(cell)) {
                        j.Fail("object " + std::to_string(objects.size() + 1) +
                               ": a key, : and a value were expected");
                        problem = j.problem;
                        return false;
                    }
                    // A new key takes the next column; a known one keeps the column it already
                    // has, whatever its place in this object.
                    auto [it, added] = column.emplace(key, table.header.size());
                    if (added) table.header.push_back(key);
                    if (object.count(it->second)) {
                        problem =
                            "object " + std::to_string(objects.size() + 1) + " names \"" + key + "\" twice";
                        return false;
                    }
                    object[it->second] = cell;
                } while (j.Is(','));
                if (!j.Is('}')) {
                    j.Fail("object " + std::to_string(objects.size() + 1) + ": } was expected");
                    problem = j.problem;
                    return false;
                }
            }
            objects.push_back(std::move(object));
        } while (j.Is(','));
        if (!j.Is(']')) {
            j.Fail("] was expected");
            problem = j.problem;
            return false;
        }
    }
    j.Blank();
    if (j.i != text.size()) {
        j.Fail("text after the array");
        problem = j.problem;
        return false;
    }
    // Rows wait until here because a later object can add columns. [{"a":1},{"b":2}] gives the
    // header a, b and the rows 1, empty and empty, 2.
    for (const auto& object : objects) {
        std::vector<TableCell> row(table.header.size());
        for (const auto& [k, cell] : object) row[k] = cell;
        table.rows.push_back(std::move(row));
    }
    return true;
}

}  // namespace

bool ReadTableText(const std::string& text, ReadTable& table, std::string& problem) {
    // Both parsers append, so anything left from an earlier read would mix with the new table.
    table = ReadTable{};
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text[first] == '[') return ReadJson(text, table, problem);
    return ReadCsv(text, table, problem);
}

}  // namespace nu
