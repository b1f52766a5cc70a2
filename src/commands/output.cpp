#include "commands/output.h"

#include <cstdio>

#include "platform/cp437.h"

namespace nu {

namespace {

std::string Hex(unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    return buf;
}

// Length of the UTF-8 sequence starting at i, 0 when the bytes there are not one.
size_t Utf8Length(const std::string& s, size_t i, char32_t& ch) {
    // The lead byte gives the length and the first bits. For C3 A9, n is 2 and ch starts as 3; the
    // second byte makes it E9.
    auto u = static_cast<unsigned char>(s[i]);
    size_t n = u < 0x80 ? 1 : (u >> 5) == 0x6 ? 2 : (u >> 4) == 0xE ? 3 : (u >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    ch = n == 1 ? u : n == 2 ? (u & 0x1F) : n == 3 ? (u & 0x0F) : (u & 0x07);
    for (size_t k = 1; k < n; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        ch = (ch << 6) | (c & 0x3F);
    }
    // Overlong forms and surrogates are not UTF-8 either.
    static const char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    // least[n] is the smallest code point that needs n bytes, so C0 80, which decodes to 0, is
    // refused.
    if (ch < least[n] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

namespace {

// HostText of the text, piece by piece: a character as it is, or a byte as \xNN. `take` is given
// each piece and the number of characters it shows; false from it stops.
template <typename Take>
void HostPieces(const std::string& text, Take take) {
    for (size_t i = 0; i < text.size();) {
        char32_t ch = 0;
        size_t n = Utf8Length(text, i, ch);
        // C1 controls (U+0080 to U+009F) act as escapes on some terminals, as C0 ones do on all.
        if (n == 0 || ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch <= 0x9F)) {
            for (size_t k = 0; k < (n == 0 ? 1 : n); ++k)
                if (!take(Hex(static_cast<unsigned char>(text[i + k])), 4)) return;
            i += n == 0 ? 1 : n;
            continue;
        }
        if (!take(text.substr(i, n), 1)) return;
        i += n;
    }
}

}  // namespace

std::string HostText(const std::string& text) {
    std::string out;
    HostPieces(text, [&](const std::string& piece, size_t) {
        out += piece;
        return true;
    });
    return out;
}

std::string QuotedHostText(const std::string& text) {
    constexpr size_t Most = 40, Kept = Most - 3;
    std::string kept, rest;
    size_t shown = 0;
    bool cut = false;
    // Only as much of the text as can be shown is looked at: a cell may be megabytes long.
    HostPieces(text, [&](const std::string& piece, size_t width) {
        if (shown + width > Most) {
            cut = true;
            return false;
        }
        (shown + width <= Kept ? kept : rest) += piece;
        shown += width;
        return true;
    });
    return "\"" + kept + (cut ? std::string("...") : rest) + "\"";
}

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters.
        auto u = static_cast<unsigned char>(c);
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (u < 0x20 || u == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string CsvField(const std::string& utf8) {
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string CsvCellText(const ExportCell& cell, bool raw) {
    // Number cells are exempt, so the number -5 stays -5 while the text -5 gets the apostrophe.
    if (raw || cell.number || cell.text.empty()) return cell.text;
    const char first = cell.text[0];
    const bool formula =
        first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r';
    return formula ? "'" + cell.text : cell.text;
}

std::string CsvText(const ExportTable& t, bool raw) {
    std::string out;
    auto line = [&](const std::vector<std::string>& fields) {
        for (size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + CsvField(fields[i]);
        out += "\r\n";
    };
    // Header names are quoted where needed but do not pass through the formula guard.
    line(t.header);
    for (const auto& row : t.rows) {
        std::vector<std::string> fields;
        for (const auto& cell : row) fields.push_back(CsvCellText(cell, raw));
        line(fields);
    }
    return out;
}

std::string JsonText(const ExportTable& t) {
    std::string out = "[";
    for (size_t r = 0; r < t.rows.size(); ++r) {
        out += r ? ",\n  {" : "\n  {";
        // A row shorter than the header leaves out the remaining keys; cells beyond the header are
        // dropped. Number text is written unquoted, so it must already be valid JSON.
        for (size_t i = 0; i < t.header.size() && i < t.rows[r].size(); ++i) {
            const ExportCell& cell = t.rows[r][i];
            out += (i ? ", " : "") + JsonString(t.header[i]) + ": " +
                   (cell.number ? (cell.text.empty() ? "null" : cell.text) : JsonString(cell.text));
        }
        out += "}";
    }
    return out + (t.rows.empty() ? "]\n" : "\n]\n");
}

}  // namespace nu
