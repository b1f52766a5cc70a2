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

// A CSV text read field by field. Rows hold their fields in the cells of their columns, as they
// are read: a row costs no more than its own text, and a header or row wider than it may be is
// refused at its first field too many.
class CsvReader {
  public:
    CsvReader(const std::string& text, size_t i, const std::vector<std::string>& names,
              const std::string& writer, TableRows& rows, std::string& problem)
        : text_(text),
          i_(i),
          names_(names),
          writer_(writer),
          rows_(rows),
          problem_(problem),
          named_(names.size(), false),
          cells_(names.size()) {}

    bool Read() {
        while (i_ < text_.size()) {
            if (!Step()) return false;
        }
        if (field_ > 0 || !fieldEmpty_ || !headerName_.empty()) {
            if (!EndRow()) return false;
        }
        if (inHeader_) return Fail("no header row");
        return true;
    }

  private:
    const std::string& text_;
    size_t i_;
    const std::vector<std::string>& names_;
    const std::string& writer_;
    TableRows& rows_;
    std::string& problem_;
    std::vector<size_t> columns_{};  // the header's columns, once it is read
    std::vector<bool> named_;
    std::vector<TableCell> cells_;
    std::string headerName_{};
    bool inHeader_ = true, atFieldStart_ = true, fieldEmpty_ = true;
    size_t field_ = 0;  // of the current row
    long row_ = 1, headerRow_ = 1;

    std::string& Target() { return inHeader_ ? headerName_ : cells_[columns_[field_]].text; }

    bool Fail(const std::string& what) {
        problem_ = what;
        return false;
    }

    // One character's worth of the text, or a whole run of a cell.
    bool Step() {
        const char c = text_[i_];
        if (atFieldStart_ && c == '"') return QuotedField();
        if (c == ',') {
            if (!StartField() || !EndField()) return false;
        } else if (c == '\r' && i_ + 1 < text_.size() && text_[i_ + 1] == '\n') {
            if (!EndRow()) return false;
            ++i_;
        } else if (c == '\n') {
            if (!EndRow()) return false;
        } else {
            return PlainRun();
        }
        ++i_;
        return true;
    }

    bool QuotedField() {
        if (!StartField()) return false;
        std::string& out = Target();
        fieldEmpty_ = false;
        // The text between quotes goes over in runs: a long cell is held once, not grown a byte at
        // a time.
        for (++i_;;) {
            const size_t quote = text_.find('"', i_);
            if (quote == std::string::npos) return Fail(RowText(row_) + ": a quoted field is never closed");
            out.append(text_, i_, quote - i_);
            i_ = quote + 1;
            if (i_ < text_.size() && text_[i_] == '"') {
                out += '"';
                ++i_;
                continue;
            }
            break;
        }
        atFieldStart_ = false;
        if (i_ < text_.size() && text_[i_] != ',' && text_[i_] != '\r' && text_[i_] != '\n')
            return Fail(RowText(row_) + ": text after a quoted field");
        return true;
    }

    // Up to the next comma or line end; a CR that ends no line is text of the cell.
    bool PlainRun() {
        if (atFieldStart_ && !StartField()) return false;
        const size_t end = std::min(text_.find_first_of(",\r\n", i_ + 1), text_.size());
        Target().append(text_, i_, end - i_);
        fieldEmpty_ = atFieldStart_ = false;
        i_ = end;
        return true;
    }

    // A field has ended: the header's names are checked, a row's cell is kept.
    bool EndField() {
        if (inHeader_) {
            const size_t k = IndexOf(names_, headerName_);
            if (k == names_.size())
                // A table saved with a CR alone at each line end reads as one long header row.
                return Fail(RowText(row_) + ": column " + QuotedHostText(headerName_) + " is not one " +
                            writer_ + " writes" +
                            (headerName_.find('\r') == std::string::npos
                                 ? ""
                                 : " (its lines end in CR alone: save the table with CRLF or LF line ends)"));
            if (named_[k])
                return Fail(RowText(row_) + ": column " + QuotedHostText(headerName_) + " is there twice");
            named_[k] = true;
            columns_.push_back(k);
            headerName_.clear();
        } else {
            cells_[columns_[field_]].empty = fieldEmpty_;
        }
        ++field_;
        atFieldStart_ = fieldEmpty_ = true;
        return true;
    }

    // Before a field's first character: a row may not have more fields than the header.
    bool StartField() {
        if (!inHeader_ && field_ >= columns_.size())
            return Fail(RowText(row_) + " holds more than the " + std::to_string(columns_.size()) +
                        " fields the header (row " + std::to_string(headerRow_) + ") names");
        return true;
    }

    bool EndRow() {
        const bool blank = field_ == 0 && fieldEmpty_ && (inHeader_ ? headerName_.empty() : true);
        if (blank) {
            // A blank line (a trailing one above all) is a row of nothing, and no record.
            ++row_;
            atFieldStart_ = fieldEmpty_ = true;
            return true;
        }
        if (!StartField() || !EndField()) return false;
        if (!(inHeader_ ? EndHeader() : EndRecord())) return false;
        field_ = 0;
        ++row_;
        return true;
    }

    bool EndHeader() {
        inHeader_ = false;
        headerRow_ = row_;
        if (std::string answer = rows_.Header(columns_); !answer.empty()) return Fail(answer);
        return true;
    }

    bool EndRecord() {
        if (field_ != columns_.size())
            return Fail(RowText(row_) + " holds " + std::to_string(field_) + " fields; the header (row " +
                        std::to_string(headerRow_) + ") names " + std::to_string(columns_.size()));
        if (std::string answer = rows_.Row(cells_, row_); !answer.empty()) return Fail(answer);
        for (TableCell& c : cells_) c.text.clear(), c.empty = true;
        return true;
    }
};

bool ReadCsv(const std::string& text, size_t i, const std::vector<std::string>& names,
             const std::string& writer, TableRows& rows, std::string& problem) {
    return CsvReader(text, i, names, writer, rows, problem).Read();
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
            if (!Escape(out)) return false;
        }
    }
    // The escape after a backslash, its character added to `out`.
    bool Escape(std::string& out) {
        const char e = t[i++];
        switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                return UnicodeEscape(out);
            default:
                return Fail("an unknown escape");
        }
    }
    // \uXXXX, a surrogate pair taken whole.
    bool UnicodeEscape(std::string& out) {
        unsigned long v = 0;
        if (!Hex4(v)) return Fail("a broken \\u escape");
        if (v >= 0xD800 && v <= 0xDBFF) {
            unsigned long lo = 0;
            if (i + 2 > t.size() || t[i] != '\\' || t[i + 1] != 'u') return Fail("a lone surrogate");
            i += 2;
            if (!Hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return Fail("a lone surrogate");
            v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
        } else if (v >= 0xDC00 && v <= 0xDFFF) {
            return Fail("a lone surrogate");
        }
        out += Utf8Encode(static_cast<char32_t>(v));
        return true;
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
