#pragma once
// Reads back the tables the exports write: CSV (RFC 4180, CR LF or LF) or a JSON array of flat
// objects. Only what an export can hold: text, numbers and null. A table is read one row at a time
// and only its columns are kept, so what it costs is the text and one row, whatever its shape.
#include <string>
#include <vector>

namespace nu {

struct TableCell {
    std::string text;
    bool empty = true;  // an empty CSV field, JSON null, or a key the object lacks
};

// What the reader hands on. Rows are numbered as a spreadsheet numbers them: the header is row 1
// and a blank line is a row; object k of a JSON array is row k + 1, where its export's CSV has it.
class TableRows {
  public:
    virtual ~TableRows() = default;
    // The columns of a CSV header, each an index into the names the table may hold, in the
    // header's order; a JSON table has no header. An empty answer goes on; any other stops the
    // reading with that problem.
    virtual std::string Header(const std::vector<size_t>& columns) = 0;
    // One row's cells, by the index of their name; a column the table lacks is an empty cell.
    virtual std::string Row(const std::vector<TableCell>& cells, long row) = 0;
};

// JSON when the first character that is no blank (nor a byte order mark) is '['. A column or key
// that is not one of `names`, or is there twice, is refused where it is first met; `writer` names
// the command whose columns they are ("export days"). False with `problem` naming the row, and the
// column where there is one.
bool ReadTableText(const std::string& text, const std::vector<std::string>& names, const std::string& writer,
                   TableRows& rows, std::string& problem);

}  // namespace nu
