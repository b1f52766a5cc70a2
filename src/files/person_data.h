#pragma once
// A person's data file: 60-byte records, one per day of the year, the version in record 372.
#include <array>
#include <cstdint>
#include <string>

#include "files/format.h"

namespace nu {

inline constexpr int DayRecordLength = 60;
inline constexpr int VersionRecordNumber = 372;
inline constexpr int DayFieldCount = 30;
inline constexpr int DayValueWidth = 6;

// UnsafeName: CurrentDataFile is not a usable data file name; nothing was looked for or opened.
enum class DataFileOpen { Opened, NotFound, Incompatible, UnsafeName };

// The labels of the 24 daily data items, item k at index k - 1.
extern const std::array<const char*, 24> ItemLabels;
// An item's name as its label spells it, without the dashes that fill it out: "VIT. C Ascorbic Acid".
std::string ItemNameOfLabel(const std::string& label);
// The unit a label names at its end, after "(": "g", "mg" or "IU"; empty where it names none
// (calories and weight are as entered).
std::string ItemUnitOfLabel(const std::string& label);
// A dataFileName read from the directory may be joined to the people path only when it is a plain
// file name and does not make the name of the personnel directory itself.
bool IsUsableDataFileName(const std::string& stem);
// The version text of a person data file: bytes 1-12 of its record 372.
std::string DataFileVersionText(const std::string& versionRecord);

using DayRecord = std::array<int16_t, 30>;  // fields 1-30 at indices 0-29
DayRecord DecodeDayRecord(const std::string& bytes);
std::string EncodeDayRecord(const DayRecord& r);
// The day items form's 23 items, 2 to 24, at these indices of a DayRecord.
inline constexpr size_t FirstFormItem = 1, LastFormItem = 23;
// The form shows index i of a DayRecord as its field i + 1, the item's own number: fields 1 to 24,
// the reserved field 1 among them.
inline constexpr size_t DayFormFields = LastFormItem + 1;
// The items the report charts and sums, as indices of a DayRecord.
inline constexpr size_t CaloriesUsedItem = 1, WeightItem = 2, CaloriesEatenItem = 3, ProteinItem = 4,
                        FatItem = 5, CarbohydratesItem = 10;
// Whether a day holds records: one of items 2 to 24 is not 0. Item 1 is reserved and fields 25 to
// 30 belong to the suite's other programs, so a day zeroed by option 1.3, which keeps them, holds
// none.
bool DayHasRecords(const DayRecord& day);

// The findings of a data file of `fileSize` bytes from its record 372 (empty when the file has
// none): the version record and what lies past it. The screens open no file they refuse.
Findings ValidatePersonDataShape(size_t fileSize, const std::string& versionRecord, const std::string& file);
// Everything wrong with a whole data file: its shape, then every day the items form would refuse.
Findings ValidatePersonData(const std::string& fileBytes, const std::string& file);

// A day value as the items form shows it: right-justified in 6, a blank or minus sign before the
// digits; 0 shows as 6 blanks.
std::string DayValueText(int16_t value);
// An edited value: the number the text begins with, read as every number is (NumberValue), rounded
// half to even. False when the number does not fit a field.
bool ParseDayValue(const std::string& text, int16_t& value);
// What a day value may hold, in the items form and in an imported table alike: blanks anywhere
// (so "1 2" is 12), an optional sign, digits, and a fraction that ParseDayValue rounds. A blank text
// is 0 to the form. Anything else is a typing slip that would otherwise be stored as 0.
bool IsDayValueText(const std::string& text);
// The numbers an edited value may come to (ParseDayValue).
inline constexpr long DayValueLowest = -32768, DayValueHighest = 32767;
// Whether the items form, shown a stored value, takes it back unchanged when the user only presses
// F10: the form shows the sign and every digit, which read back as the very number, kept when it
// lies within the bounds an edited value must. Judged without the text, as `check` asks it of every
// value of every day: what DayValueText then ParseDayValue would say.
constexpr bool FormKeepsDayValue(int16_t value) {
    return static_cast<long>(value) >= DayValueLowest && static_cast<long>(value) <= DayValueHighest;
}

}  // namespace nu
