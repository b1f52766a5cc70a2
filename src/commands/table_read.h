#pragma once
// Reads back the tables the exports write: CSV (RFC 4180, CR LF or LF) or a JSON array of flat
// objects. Only what an export can hold: text, numbers and null.
#include <string>
#include <vector>

namespace nu {

struct TableCell {
    std::string text;
    bool empty = true;  // an empty CSV field, JSON null, or a key the object lacks
};

struct ReadTable {
    std::vector<std::string> header;
    std::vector<std::vector<TableCell>> rows;  // each as long as the header
};

// JSON when the text's first non-blank character is '['. False with `problem` naming the line or
// object where the text stops being a table.
bool ReadTableText(const std::string& text, ReadTable& table, std::string& problem);

}  // namespace nu
