#pragma once
// DIETPRS.PRS: 68-byte records, the header first, then one record per person.
#include <string>

#include "state.h"

namespace nu {

inline constexpr const char* PersonnelFileName = "DIETPRS.PRS";
inline constexpr int PersonnelRecordLength = 68;
// ListItems holds entries 1 to 101: the header and at most 100 people.
inline constexpr int MaxPersonnelCount = 101;

void OpenPersonnelDirectory(ProgramState& s);
// True when the directory is open and compatible, with the header the current record.
bool ListPersonnel(ProgramState& s);

// One person record, fields with their blanks; the password as stored (scrambled).
struct PersonnelRecord {
    std::string lastName;      // 25
    std::string firstName;     // 25
    std::string password;      // 8, scrambled
    std::string dataFileName;  // 8
};

PersonnelRecord DecodePersonnelRecord(const std::string& bytes);
// 68 bytes: every field padded or cut to its width, then CR LF.
std::string EncodePersonnelRecord(const PersonnelRecord& r);
struct PersonnelHeader {
    int recordCount = 0;      // as ReadRecordCount reads it
    std::string countText;    // bytes 1-25 as stored
    std::string versionText;  // bytes 26-50 as stored
};
PersonnelHeader DecodePersonnelHeader(const std::string& bytes);
// Record n of a directory held whole in memory, read as ReadPersonnelRecord reads it from the file.
std::string PersonnelRecordOfFile(const std::string& fileBytes, int n, bool* pastEnd = nullptr);

// The header's count field: the decimal number it begins with, blanks ignored, 0 without digits.
int ReadRecordCount(const std::string& headerBytes);
// Record n of the open directory; a record past the end of the file reads as blanks (pastEnd set).
// False when the read failed and was skipped.
bool ReadPersonnelRecord(ProgramState& s, int n, std::string& bytes, bool* pastEnd = nullptr);

}  // namespace nu
