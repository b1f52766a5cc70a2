#include "commands/table_read.h"

#include <algorithm>

#include "commands/output.h"
#include "platform/cp437.h"

namespace nu {

namespace {

// The index of `name` among `names`, or names.size().
size_t IndexOf(const std::vector<std::string>& names, const std::string& name) {
    size_t k = 0;
    while (k < names.size() && names[k] != name) ++k;
    return k;
}

std::string RowText(long row) {
    return "row " + std::to_string(row);
}

bool ReadCsv(const std::string& text, size_t i, const std::vector<std::string>& names,
             const std::string& writer, TableRows& rows, std::string& problem) {
    // Rows hold their fields in the cells of their columns, as they are read: a row costs no more
    // than its own text, and a header or row wider than it may be is refused at its first field
    // too many.
    std::vector<size_t> columns;  // the header's columns, once it is read
    std::vector<bool> named(names.size(), false);
    std::vector<TableCell> cells(names.size());
    std::string headerName;
    bool inHeader = true, atFieldStart = true, fieldEmpty = true;
    size_t field = 0;  // of the current row
    long row = 1, headerRow = 1;
    auto target = [&]() -> std::string& { return inHeader ? headerName : cells[columns[field]].text; };
    auto fail = [&](const std::string& what) {
        problem = what;
        return false;
    };
    // A field has ended: the header's names are checked, a row's cell is kept.
    auto endField = [&]() {
        if (inHeader) {
            const size_t k = IndexOf(names, headerName);
            if (k == names.size())
                // A table saved with a CR alone at each line end reads as one long header row.
                return fail(RowText(row) + ": column " + QuotedHostText(headerName) + " is not one " +
                            writer + " writes" +
                            (headerName.find('\r') == std::string::npos
                                 ? ""
                                 : " (its lines end in CR alone: save the table with CRLF or LF line ends)"));
            if (named[k])
                return fail(RowText(row) + ": column " + QuotedHostText(headerName) + " is there twice");
            named[k] = true;
            columns.push_back(k);
            headerName.clear();
        } else {
            cells[columns[field]].empty = fieldEmpty;
        }
        ++field;
        atFieldStart = fieldEmpty = true;
        return true;
    };
    // Before a field's first character: a row may not have more fields than the header.
    auto startField = [&]() {
        if (!inHeader && field >= columns.size())
            return fail(RowText(row) + " holds more than the " + std::to_string(columns.size()) +
                        " fields the header (row " + std::to_string(headerRow) + ") names");
        return true;
    };
    auto endRow = [&]() {
        const bool blank = field == 0 && fieldEmpty && (inHeader ? headerName.empty() : true);
        if (blank) {
            // A blank line (a trailing one above all) is a row of nothing, and no record.
            ++row;
            atFieldStart = fieldEmpty = true;
            return true;
        }
        if (!startField() || !endField()) return false;
        if (inHeader) {
            inHeader = false;
            headerRow = row;
            if (std::string answer = rows.Header(columns); !answer.empty()) return fail(answer);
        } else {
            if (field != columns.size())
                return fail(RowText(row) + " holds " + std::to_string(field) + " fields; the header (row " +
                            std::to_string(headerRow) + ") names " + std::to_string(columns.size()));
            if (std::string answer = rows.Row(cells, row); !answer.empty()) return fail(answer);
            for (TableCell& c : cells) c.text.clear(), c.empty = true;
        }
        field = 0;
        ++row;
        return true;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (atFieldStart && c == '"') {
            if (!startField()) return false;
            std::string& out = target();
            fieldEmpty = false;
            // The text between quotes goes over in runs: a long cell is held once, not grown a
            // byte at a time.
            for (++i;;) {
                const size_t quote = text.find('"', i);
                if (quote == std::string::npos)
                    return fail(RowText(row) + ": a quoted field is never closed");
                out.append(text, i, quote - i);
                i = quote + 1;
                if (i < text.size() && text[i] == '"') {
                    out += '"';
                    ++i;
                    continue;
                }
                break;
            }
            atFieldStart = false;
            if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n')
                return fail(RowText(row) + ": text after a quoted field");
            continue;
        }
        if (c == ',') {
            if (!startField() || !endField()) return false;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            if (!endRow()) return false;
            ++i;
        } else if (c == '\n') {
            if (!endRow()) return false;
        } else {
            if (atFieldStart && !startField()) return false;
            // Up to the next comma or line end; a CR that ends no line is text of the cell.
            const size_t end = std::min(text.find_first_of(",\r\n", i + 1), text.size());
            target().append(text, i, end - i);
            fieldEmpty = atFieldStart = false;
            i = end;
            continue;
        }
        ++i;
    }
    if (field > 0 || !fieldEmpty || !headerName.empty()) {
        if (!endRow()) return false;
    }
    if (inHeader) return fail("no header row");
    return true;
}

struct JsonReader {
    const std::string& t;
    size_t i = 0;
    std::string where{};  // "row 3: " inside an object
    std::string problem{};

    void Blank() {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n')) ++i;
    }
    bool Is(char c) {
        Blank();
        if (i < t.size() && t[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool Fail(const std::string& what) {
        if (problem.empty()) problem = where + what + " at byte " + std::to_string(i + 1);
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
            size_t end = i;
            while (end < t.size() && t[end] != '"' && t[end] != '\\' &&
                   static_cast<unsigned char>(t[end]) >= 0x20)
                ++end;
            out.append(t, i, end - i);
            i = end;
            if (i >= t.size()) return Fail("a string is never closed");
            const char c = t[i++];
            if (c == '"') return true;
            if (c != '\\') return Fail("a control character in a string");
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
        cell.text = t.substr(start, i - start);
        return true;
    }
};

bool ReadJson(const std::string& text, size_t start, const std::vector<std::string>& names,
              const std::string& writer, TableRows& rows, std::string& problem) {
    JsonReader j{text, start};
    std::vector<TableCell> cells(names.size());
    std::vector<bool> named(names.size(), false);
    long row = 1;
    auto fail = [&](const std::string& what) {
        j.Fail(what);
        problem = j.problem;
        return false;
    };
    if (!j.Is('[')) return fail("[ was expected");
    if (!j.Is(']')) {
        do {
            ++row;
            j.where = RowText(row) + ": ";
            if (!j.Is('{')) return fail("{ was expected");
            if (!j.Is('}')) {
                do {
                    std::string key;
                    if (!j.String(key) || !j.Is(':')) return fail("a key, : and a value were expected");
                    // The key is checked before its value is read: nothing is kept of a table
                    // whose keys are not its columns.
                    const size_t k = IndexOf(names, key);
                    if (k == names.size()) {
                        problem = RowText(row) + ": key " + QuotedHostText(key) + " is not a column " +
                                  writer + " writes";
                        return false;
                    }
                    if (named[k]) {
                        problem =
                            RowText(row) + ", column " + names[k] + ": the key is there twice in one object";
                        return false;
                    }
                    named[k] = true;
                    if (!j.Value(cells[k])) return fail("a key, : and a value were expected");
                } while (j.Is(','));
                if (!j.Is('}')) return fail("} was expected");
            }
            if (std::string answer = rows.Row(cells, row); !answer.empty()) {
                problem = answer;
                return false;
            }
            for (TableCell& c : cells) c.text.clear(), c.empty = true;
            named.assign(names.size(), false);
            j.where.clear();
        } while (j.Is(','));
        if (!j.Is(']')) return fail("] was expected");
    }
    j.Blank();
    if (j.i != text.size()) return fail("text after the array");
    return true;
}

}  // namespace

bool ReadTableText(const std::string& text, const std::vector<std::string>& names, const std::string& writer,
                   TableRows& rows, std::string& problem) {
    // A byte order mark, as a spreadsheet or an editor may save either kind with.
    const size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    const size_t first = text.find_first_not_of(" \t\r\n", start);
    if (first != std::string::npos && text[first] == '[')
        return ReadJson(text, start, names, writer, rows, problem);
    return ReadCsv(text, start, names, writer, rows, problem);
}

}  // namespace nu
