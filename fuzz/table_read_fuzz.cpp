// Any text as a table to import: reading must not crash; the header comes once and before any row,
// naming each column once; every row has a cell for each name and a row number past the last; a
// refusal says what it is in a short line with no control byte, however long the text it quotes.
#include <cstdlib>
#include <set>
#include <string>

#include "commands/command_kit.h"
#include "commands/table_read.h"

namespace {

class Checked : public nu::TableRows {
  public:
    explicit Checked(size_t names) : names_(names) {}
    std::string Header(const std::vector<size_t>& columns) override {
        if (headers_++ || lastRow_ != 1) std::abort();
        std::set<size_t> seen(columns.begin(), columns.end());
        if (seen.size() != columns.size() || (!columns.empty() && *seen.rbegin() >= names_)) std::abort();
        return "";
    }
    std::string Row(const std::vector<nu::TableCell>& cells, long row) override {
        if (cells.size() != names_ || row <= lastRow_) std::abort();
        for (const nu::TableCell& c : cells)
            if (c.empty && !c.text.empty()) std::abort();
        lastRow_ = row;
        return "";
    }

  private:
    size_t names_;
    int headers_ = 0;
    long lastRow_ = 1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> names = nu::DayColumns();
    names.push_back(nu::DataFileColumn);
    Checked rows(names.size());
    std::string problem;
    if (nu::ReadTableText(text, names, "export days", rows, problem)) return 0;
    if (problem.empty() || problem.size() > 200) std::abort();
    for (char c : problem)
        if (static_cast<unsigned char>(c) < 0x20) std::abort();
    return 0;
}
