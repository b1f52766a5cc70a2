/*
 * Loads the food category directory from the configured food path into s.food. ReadFoodDirectory
 * looks for the file, opens it in the shared file slot, checks record 1 and then decodes as many
 * records as that one counts, with the disk steps run through Trapped so the user can retry. The
 * result tells why a load failed, while FoodDirectoryValid keeps the plain yes or no. A good read
 * leaves the file open in the slot; the failure paths leave it closed.
 */
#include "store/food.h"

#include <cctype>
#include <vector>

#include "files/config.h"
#include "files/food.h"
#include "files/records.h"
#include "store/trap.h"
#include "text.h"

namespace nu {

namespace {

// The caller says why, on the notice of its own that it shows for the same problem.
FoodDirectoryRead Refuse(ProgramState& s, FoodDirectoryRead why) {
    s.food.FoodDirectoryValid = false;
    s.files.Close();
    return why;
}

}  // namespace

TrapScope FoodDirectoryScope(const ProgramState& s, MissingFile missing) {
    return TrapScope{.dosPath = s.config.Config.foodPath,
                     .fileName = FoodDirectoryFileName,
                     .missing = missing,
                     .armed = true};
}

FoodDirectoryRead ReadFoodDirectory(ProgramState& s, MissingFile missing) {
    s.screen.Locate(24, 1);
    s.screen.Print(std::string(79, ' '));
    s.screen.Locate(24, 1);
    s.screen.Print("Reading FOOD categories");

    const TrapScope scope = FoodDirectoryScope(s, missing);
    if (FindDataFile(s, scope) != Reach::Found) {
        s.food.FoodDirectoryValid = false;
        return FoodDirectoryRead::Unreachable;
    }
    // The two parts are joined as they stand, so foodPath must be empty or end in a separator.
    const std::string path = scope.dosPath + scope.fileName;
    auto unreachable = [&] {
        s.food.FoodDirectoryValid = false;
        s.files.Close();
        return FoodDirectoryRead::Unreachable;
    };
    if (!Trapped(s, scope, [&] { return s.files.OpenRecords(path, FoodRecordLength); })) return unreachable();

    std::string headerBytes;
    if (!Trapped(s, scope, [&] { return s.files.ReadRecord(1, headerBytes); })) return unreachable();
    s.food.FoodDirectoryValid = true;
    switch (FirstRefusal(ValidateFoodHeader(headerBytes, s.files.BytesInFile()))) {
        case Refusal::Incompatible:
            return Refuse(s, FoodDirectoryRead::Incompatible);
        case Refusal::TooLarge:
            return Refuse(s, FoodDirectoryRead::TooLarge);
        case Refusal::None:
            break;
        // Any other refusal counts as damage, so none falls through to the decoding below.
        default:
            return Refuse(s, FoodDirectoryRead::Damaged);
    }
    const long count = DecodeFoodHeader(headerBytes).recordCount;

    // Entries gather here first, so a read given up part-way leaves the old count and table
    // untouched, though no longer marked valid.
    std::vector<FoodCategoryEntry> entries;
    // Starts at 1 because the record holding the count is also the first category.
    for (long k = 1; k <= count; ++k) {
        std::string record;
        if (!Trapped(s, scope, [&] { return s.files.ReadRecord(k, record); })) return unreachable();
        entries.push_back(DecodeFoodRecord(record));
    }
    s.food.FoodCategoryCount = static_cast<int>(count);
    // The table counts from 1: entries[0] goes to slot 1, matching its record number.
    for (size_t i = 0; i < entries.size(); ++i) s.food.FoodCategoryTable[i + 1] = entries[i];
    return FoodDirectoryRead::Read;
}

void ReadFoodCategories(ProgramState& s, MissingFile missing) {
    ReadFoodDirectory(s, missing);
}

}  // namespace nu
