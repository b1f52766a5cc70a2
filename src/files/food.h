#pragma once
// CATTY.DAT: 36-byte records, the header first, then one record per food category.
#include <string>

#include "files/format.h"

namespace nu {

struct FoodCategoryEntry {
    std::string fileStem;      // 8 characters, trailing blanks kept
    std::string categoryName;  // 26 characters, trailing blanks kept
};

inline constexpr const char* FoodDirectoryFileName = "CATTY.DAT";
inline constexpr int FoodRecordLength = 36;
inline constexpr int FoodStemWidth = 8;
inline constexpr int FoodNameWidth = 26;
inline constexpr int FoodReservedWidth = FoodRecordLength - FoodStemWidth - FoodNameWidth;
// FoodCategoryTable holds records 1 to 101: the header and 100 categories.
inline constexpr int FoodTableLast = 101;

enum class FoodDirectoryRead {
    Unreachable,   // FindDataFile or the opening gave up
    Incompatible,  // another version's directory; the file is closed
    TooLarge,      // a compatible header counting more records than the table holds; closed
    Damaged,       // a compatible header counting records the file does not hold; closed
    Read,          // the table holds records 1 to FoodCategoryCount; the file stays open
};

struct FoodHeader {
    long recordCount = 0;     // the number the count field begins with
    std::string countText;    // the 8 bytes as stored
    std::string versionText;  // the 26 bytes as stored
};
FoodHeader DecodeFoodHeader(const std::string& record);
FoodCategoryEntry DecodeFoodRecord(const std::string& record);
// A stem removal may join to the food path: a plain file name, and not the directory's own name,
// whose file sits beside the category files with the same extension.
bool IsUsableFoodStem(const std::string& stem);

// What the screens and the commands say of a food directory that cannot be opened.
inline constexpr const char* CannotOpenFoodMessage = "Unable to open food directory";
// What the screens say when they refuse a directory for a finding of ValidateFoodHeader.
inline constexpr const char* FoodIncompatibleMessage = "INCOMPATIBLE VERSION OF food dir DATA FILE";
inline constexpr const char* FoodTooLargeMessage = "FOOD DIRECTORY HAS MORE THAN 100 CATEGORIES";
inline constexpr const char* FoodShortMessage = "FOOD DIRECTORY IS SHORTER THAN ITS COUNT";

// The header's findings for a file of `fileSize` bytes: the version, the count against the table
// and the file. The screens read no further than the header's first refusal.
Findings ValidateFoodHeader(const std::string& header, size_t fileSize,
                            const std::string& file = FoodDirectoryFileName);
// The findings of category record k (2 and up).
Findings ValidateFoodRecord(long k, const std::string& record,
                            const std::string& file = FoodDirectoryFileName);
// Everything wrong with a whole directory: the header, then every category it counts.
Findings ValidateFood(const std::string& fileBytes, const std::string& file = FoodDirectoryFileName);

// Why a compatible-looking read gave no table, as the screens say it; empty for a read or an
// unreachable directory.
std::string FoodRefusalMessage(FoodDirectoryRead why);

// The header of a new, empty directory; `reserved` keeps the two bytes an old header held.
std::string NewFoodHeader(const std::string& reserved = "  ");
// The record count as the suite writes it after a removal: " 4" in the 8-byte field.
std::string FoodCountField(int count);
// The header with its count written as a removal writes it, every other byte kept.
std::string FoodHeaderWithCount(const std::string& header, int count);

}  // namespace nu
