#pragma once
// The tables that cost a careless import reader most, each as large as import days takes (8 MiB),
// with what import days --dry-run answers them against a data set whose person is ANNS. The
// import memory test runs each under a limit, the benchmark measures each.
#include <cstdio>
#include <string>
#include <vector>

#include "builders.h"
#include "commands/command_kit.h"

namespace nu::build {

struct ImportShape {
    const char* name;
    std::string table;
    int code;         // import's exit status
    std::string err;  // how standard error begins after the table's name (when code is 1)
};

inline constexpr size_t ImportCap = 8 << 20;  // the largest table import reads

inline const std::string ImportColumns =
    "date,day,reserved_for_program_change_will_not_take_affect,calories_used,current_weight,calories_eaten,"
    "protein_g,fat_g,fat_saturated_g,fat_mono_unsaturated_g,fat_poly_unsaturated_g,cholesterol_g,"
    "carbohydrates_g,calcium_mg,phosphorous_mg,iron_mg,potassium_mg,sodium_mg,vit_a_iu,vit_b1_thiamine_mg,"
    "vit_b2_riboflavin_mg,vit_b3_niacine_mg,vit_c_ascorbic_acid_mg,fiber_g,magnesium_mg,vit_d_iu,field_25,"
    "field_26,field_27,field_28,field_29,field_30,data_file\r\n";

// `piece` as often as it fits between `head` and `tail` in the cap.
inline std::string Filled(const std::string& head, const std::string& piece, const std::string& tail,
                          const std::string& between = "") {
    std::string out = head;
    for (bool first = true; out.size() + between.size() + piece.size() + tail.size() <= ImportCap;
         first = false)
        out += (first ? "" : between) + piece;
    return out + tail;
}

inline std::string HexKey(size_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "{\"%08zx\":null}", n);
    return buf;
}

// The data set the shapes are imported into: one person, ANNS, with an empty year.
inline std::vector<std::pair<std::string, std::string>> ImportDataSetFiles() {
    Config config;
    config.peoplePath = "A:\\PEOPLE\\";
    config.foodPath = "A:\\FOOD\\";
    return {{"NU2-FIG.CNF", ConfigFile(config)},
            {"PEOPLE/DIETPRS.PRS", PersonnelFile({{"ANN", "SMITH", "", "ANNS"}})},
            {"PEOPLE/ANNS.PRS", PersonDataFile()}};
}

inline std::vector<ImportShape> ImportShapes() {
    std::string keys = "[";
    for (size_t n = 0; keys.size() + 20 < ImportCap; ++n) keys += (n ? "," : "") + HexKey(n);
    keys += "]";
    // One valid value a few thousand digits long (leading zeros) on every day of a year.
    std::string year = ImportColumns;
    const size_t width = (ImportCap - ImportColumns.size()) / 366 - 40;
    for (int n = 1; n <= 365; ++n) {
        year += IsoDate(2026, n) + "," + std::to_string(n) + ",,," + std::string(width, '0') + "150" +
                std::string(28, ',') + "ANNS\r\n";
    }
    const std::string longCell = std::string(ImportCap - 200, '0') + "12";
    return {
        {"JSON, many distinct keys", keys, 1, ": row 2: key \"00000000\" is not a column export days writes"},
        {"JSON, one object of many distinct keys", Filled("[{\"date\": \"2026-01-01\"", ", \"k\": 1", "}]"),
         1, ": row 2: key \"k\" is not a column export days writes"},
        {"CSV, a header of commas", std::string(ImportCap - 2, ',') + "\r\n", 1,
         ": row 1: column \"\" is not one export days writes"},
        {"CSV, many empty rows", Filled(ImportColumns, std::string(32, ',') + "\r\n", ""), 1,
         ": row 2, column date: no date, and the date decides the day"},
        {"CSV, a row of commas",
         ImportColumns + std::string(ImportCap - ImportColumns.size() - 2, ',') + "\r\n", 1,
         ": row 2 holds more than the 33 fields the header (row 1) names"},
        {"CSV, blank lines, then a day",
         Filled(ImportColumns, "\r\n", "2026-01-01,1,,,,150" + std::string(27, ',') + "ANNS\r\n"), 0, ""},
        {"CSV, a long cell that is a number",
         "date,calories_eaten,data_file\r\n2026-01-01," + longCell + ",ANNS\r\n", 0, ""},
        {"CSV, a long cell that is none",
         "date,calories_eaten,data_file\r\n2026-01-01,x" + longCell + ",ANNS\r\n", 1,
         ": row 2, column calories_eaten: \"x000000000000000000000000000000000000...\" is not a number"},
        {"CSV, a long quoted cell of line ends",
         "date,calories_eaten,data_file\r\n2026-01-01,\"" + std::string(ImportCap - 100, '\n') +
             "\",ANNS\r\n",
         1,
         ": row 2, column calories_eaten: \"\\x0A\\x0A\\x0A\\x0A\\x0A\\x0A\\x0A\\x0A\\x0A...\" is not a "
         "number"},
        {"CSV, every day with long cells", year, 0, ""},
        {"JSON, a long cell that is a number",
         "[{\"date\": \"2026-01-01\", \"calories_eaten\": \"" + longCell + "\", \"data_file\": \"ANNS\"}]", 0,
         ""},
        {"JSON, many empty objects", Filled("[", "{}", "]", ","), 1,
         ": row 2, column date: no date, and the date decides the day"},
        {"JSON, many objects of nulls", Filled("[", "{\"date\": null}", "]", ","), 1,
         ": row 2, column date: no date, and the date decides the day"},
    };
}

}  // namespace nu::build
