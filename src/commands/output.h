#pragma once
// How the commands write text they did not make: names and paths from the data files, host paths,
// arguments. Nothing of it reaches a terminal as a control code.
#include <string>
#include <vector>

#include "files/format.h"  // FileText, for text from a data file

namespace nu {

// Text from the host (paths, arguments, settings lines): UTF-8 kept, control characters and bytes
// that are not UTF-8 written as \xNN.
std::string HostText(const std::string& text);
// Text from outside as a message quotes it (a cell, a column's name, an argument): HostText in
// double quotes, at most 40 characters between them; a longer one is cut to its first 37 and
// "...", never inside a \xNN.
std::string QuotedHostText(const std::string& text);

// A JSON string, quoted; control characters escaped.
std::string JsonString(const std::string& utf8);
// An RFC 4180 field: quoted when it holds a comma, quote, CR or LF.
std::string CsvField(const std::string& utf8);

// A table to export: CSV with a header row, or a JSON array of objects keyed by the header.
struct ExportCell {
    std::string text;     // UTF-8
    bool number = false;  // a number with no text is an empty cell (JSON null)
};
struct ExportTable {
    std::vector<std::string> header;
    std::vector<std::vector<ExportCell>> rows;
};
// raw: text cells exactly as they are. Otherwise a text cell that a spreadsheet would take as a
// formula (it begins with =, +, -, @, TAB or CR) gets a leading ' so that it is shown, not run.
std::string CsvText(const ExportTable& t, bool raw = false);
// The cell as CsvText writes it, before the quoting of CsvField.
std::string CsvCellText(const ExportCell& cell, bool raw);
std::string JsonText(const ExportTable& t);

}  // namespace nu
