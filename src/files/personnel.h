#pragma once
// DIETPRS.PRS: 68-byte records, the header first, then one record per person.
#include <string>

#include "files/format.h"

namespace nu {

inline constexpr const char* PersonnelFileName = "DIETPRS.PRS";
inline constexpr int PersonnelRecordLength = 68;
// The fields of a person's record; the header's count and version fill the first two widths.
inline constexpr size_t LastNameWidth = 25, FirstNameWidth = 25, PersonPasswordWidth = 8,
                        DataFileNameWidth = 8;
inline constexpr size_t PersonnelCountWidth = LastNameWidth, PersonnelVersionWidth = FirstNameWidth;
// Bytes 51-66 of the header, which the suite leaves alone.
inline constexpr size_t PersonnelUnusedWidth = PersonPasswordWidth + DataFileNameWidth;
// Every field of a record, without its CR LF.
inline constexpr size_t PersonnelFieldsLength = PersonnelRecordLength - 2;
// ListItems holds entries 1 to 101: the header and at most 100 people.
inline constexpr int MaxPersonnelCount = 101;

// What the screens say when they refuse a directory for a finding of ValidatePersonnelHeader.
inline constexpr const char* PersonnelIncompatibleMessage = "Incompatible Version of Personnel File";
inline constexpr const char* PersonnelShortMessage = "Personnel file is shorter than its count";
std::string PersonnelTooLargeMessage(long count);

// One person record, fields with their blanks; the password as stored (scrambled).
// A record past the end of the file, as the screens read one: blanks and CR LF.
inline const std::string BlankPersonnelRecord = std::string(PersonnelFieldsLength, ' ') + "\r\n";
// What the screens and the commands say of a personnel directory that cannot be opened.
inline constexpr const char* CannotOpenPersonnelMessage = "Unable to open personnel file. Aborting";

struct PersonnelRecord {
    std::string lastName;      // LastNameWidth
    std::string firstName;     // FirstNameWidth
    std::string password;      // PersonPasswordWidth, scrambled
    std::string dataFileName;  // DataFileNameWidth
};

PersonnelRecord DecodePersonnelRecord(const std::string& bytes);
// 68 bytes: every field padded or cut to its width, then CR LF.
std::string EncodePersonnelRecord(const PersonnelRecord& r);

struct PersonnelHeader {
    int recordCount = 0;      // as ReadRecordCount reads it
    std::string countText;    // bytes 1-25 as stored
    std::string versionText;  // bytes 26-50 as stored
    std::string unused;       // bytes 51-66 as stored
};
PersonnelHeader DecodePersonnelHeader(const std::string& bytes);
std::string EncodePersonnelHeader(const PersonnelHeader& h);
// The header of a new, empty directory over `old` (the header it replaces, or empty for a new
// file): bytes 51-66 are kept.
std::string NewPersonnelHeader(const std::string& old);
// The header with its count written as a removal writes it (" 4"), every other byte kept.
std::string PersonnelHeaderWithCount(const std::string& header, int count);

// The header's count field: the decimal number it begins with, blanks ignored, 0 without digits.
int ReadRecordCount(const std::string& headerBytes);

// Records a file of `fileSize` bytes holds: a record counts when all its fields are there, so a
// last record that lost only its line end is still a person.
long PersonnelRecordsIn(size_t fileSize);
// Record n as the readers take it, from the `held` bytes (0 to 68) the file holds of it: a record
// with all its fields reads whole, its line end put back; one cut inside its fields, or past the
// end, reads as an empty person (pastEnd set).
std::string PersonnelRecordAsRead(const std::string& raw, size_t held, bool* pastEnd = nullptr);
// Record n of a directory held whole in memory, read as ReadPersonnelRecord reads it from the file.
std::string PersonnelRecordOfFile(const std::string& fileBytes, int n, bool* pastEnd = nullptr);

// The header's findings for a file of `fileSize` bytes: the version, the count against the list and
// the file. The screens read no further than the header's first refusal.
Findings ValidatePersonnelHeader(const std::string& header, size_t fileSize,
                                 const std::string& file = PersonnelFileName);
// The findings of person record k (2 and up), as read.
Findings ValidatePersonnelRecord(long k, const std::string& bytes,
                                 const std::string& file = PersonnelFileName);
// Everything wrong with a whole directory: the header, then every person it counts.
Findings ValidatePersonnel(const std::string& fileBytes, const std::string& file = PersonnelFileName);

}  // namespace nu
