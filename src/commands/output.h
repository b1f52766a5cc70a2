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

// A JSON string, quoted; control characters escaped.
std::string JsonString(const std::string& utf8);
// An RFC 4180 field: quoted when it holds a comma, quote, CR or LF.
std::string CsvField(const std::string& utf8);

// A table to export: CSV with a header row, or a JSON array of objects keyed by the header.
struct ExportCell {
    std::string text;  // UTF-8
    bool number = false;
};
struct ExportTable {
    std::vector<std::string> header;
    std::vector<std::vector<ExportCell>> rows;
};
std::string CsvText(const ExportTable& t);
std::string JsonText(const ExportTable& t);

}  // namespace nu
