#include "files/food.h"

#include <cctype>
#include <vector>

#include "files/config.h"
#include "files/trap.h"
#include "text.h"

namespace nu {

namespace {

// Refusals go on the status line behind "Reading FOOD categories", where the user looks.
FoodDirectoryRead Refuse(ProgramState& s, FoodDirectoryRead why, const char* message) {
    s.food.FoodDirectoryValid = false;
    s.screen.Print(message, LineEnd);
    s.files.Close();
    return why;
}

}  // namespace

std::string NewFoodHeader(const ProgramState& s, const std::string& reserved) {
    return PadTo("  1", FoodStemWidth) + PadTo(s.menu.ProgramVersion, FoodNameWidth) + PadTo(reserved, 2);
}

std::string FoodCountField(int count) {
    return PadTo(NumStr(count), FoodStemWidth);
}

FoodHeader DecodeFoodHeader(const std::string& record) {
    std::string b = PadTo(record, FoodRecordLength);
    return FoodHeader{LeadingNumber(b.substr(0, FoodStemWidth)), b.substr(0, FoodStemWidth),
                      b.substr(FoodStemWidth, FoodNameWidth)};
}

FoodCategoryEntry DecodeFoodRecord(const std::string& record) {
    std::string b = PadTo(record, FoodRecordLength);
    return {b.substr(0, FoodStemWidth), b.substr(FoodStemWidth, FoodNameWidth)};
}

bool IsUsableFoodStem(const std::string& stem) {
    if (!IsPlainFileName(stem)) return false;
    std::string name = stem + ".DAT";
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name != FoodDirectoryFileName;
}

FoodDirectoryRead ReadFoodDirectory(ProgramState& s) {
    s.screen.Locate(24, 1);
    s.screen.Print(std::string(79, ' '));
    s.screen.Locate(24, 1);
    s.screen.Print("Reading FOOD categories");

    s.trap.DataPath = s.config.Config.foodPath;
    s.trap.DataFileName = FoodDirectoryFileName;
    FindDataFile(s);
    if (s.trap.FileError != 0) {
        s.food.FoodDirectoryValid = false;
        return FoodDirectoryRead::Unreachable;
    }
    const std::string path = s.trap.DataPath + s.trap.DataFileName;
    auto unreachable = [&] {
        s.food.FoodDirectoryValid = false;
        s.files.Close();
        return FoodDirectoryRead::Unreachable;
    };
    if (!Trapped(s, [&] { return s.files.OpenRecords(path, FoodRecordLength); })) return unreachable();

    std::string headerBytes;
    if (!Trapped(s, [&] { return s.files.ReadRecord(1, headerBytes); })) return unreachable();
    const FoodHeader header = DecodeFoodHeader(headerBytes);
    s.food.FoodDirectoryValid = true;
    if (!VersionCompatible(s, header.versionText))
        return Refuse(s, FoodDirectoryRead::Incompatible, "INCOMPATIBLE VERSION OF food dir DATA FILE");

    const long count = header.recordCount;
    if (count > FoodTableLast)
        return Refuse(s, FoodDirectoryRead::TooLarge, "FOOD DIRECTORY HAS MORE THAN 100 CATEGORIES");
    // A count beyond the end of the file would list, and on removal move, records that are not there.
    if (count > s.files.RecordsInFile())
        return Refuse(s, FoodDirectoryRead::Damaged, "FOOD DIRECTORY IS SHORTER THAN ITS COUNT");

    std::vector<FoodCategoryEntry> entries;
    for (long k = 1; k <= count; ++k) {
        std::string record;
        if (!Trapped(s, [&] { return s.files.ReadRecord(k, record); })) return unreachable();
        entries.push_back(DecodeFoodRecord(record));
    }
    s.food.FoodCategoryCount = static_cast<int>(count);
    for (size_t i = 0; i < entries.size(); ++i) s.food.FoodCategoryTable[i + 1] = entries[i];
    return FoodDirectoryRead::Read;
}

void ReadFoodCategories(ProgramState& s) {
    ReadFoodDirectory(s);
}

}  // namespace nu
