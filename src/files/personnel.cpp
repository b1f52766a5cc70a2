/*
 * Converts between the 68-byte records of the personnel directory and their structs, and lists
 * what is wrong with a directory as findings. Bytes go from a whole file through
 * PersonnelRecordOfFile and PersonnelRecordAsRead, which settle what a cut record reads as, to the
 * decoders that slice the fields. ValidatePersonnel checks the header first, because its count
 * decides how many person records may be visited. Nothing here opens a file or keeps state between
 * calls.
 */
#include "files/personnel.h"

#include "files/config.h"
#include "files/person_data.h"
#include "files/records.h"
#include "platform/disk/dos_path.h"
#include "text.h"

namespace nu {

namespace {

// Records the count names but the file lacks are empty people, never NUL garbage.
bool HasDigit(const std::string& text) {
    // One digit anywhere is enough. The answer only picks the wording of a finding: a field
    // holding "0" is a number below 1, a blank one is no number.
    return text.find_first_of("0123456789") != std::string::npos;
}

std::string Refused(const std::string& message) {
    return "; the screens refuse the directory: \"" + message + "\"";
}

std::string WhoIs(const PersonnelRecord& r) {
    return FileText(TrimRight(r.firstName) + " " + TrimRight(r.lastName));
}

}  // namespace

std::string PersonnelTooLargeMessage(long count) {
    // The count includes the header record, so a count of 102 is reported as 101 people.
    return "Personnel file counts" + NumText(count - 1) + "people; at most 100 can be used";
}

PersonnelRecord DecodePersonnelRecord(const std::string& bytes) {
    // Padding first keeps every substr below in range: short input gives padded fields instead of
    // an exception.
    std::string b = PadTo(bytes, PersonnelRecordLength);
    size_t at = 0;
    // Each call moves the offset on, so the calls must follow the stored order: the fields start
    // at 0, 25, 50 and 58.
    auto next = [&](size_t width) {
        std::string field = b.substr(at, width);
        at += width;
        return field;
    };
    PersonnelRecord r;
    r.lastName = next(LastNameWidth);
    r.firstName = next(FirstNameWidth);
    r.password = next(PersonPasswordWidth);
    r.dataFileName = next(DataFileNameWidth);
    return r;
}

std::string EncodePersonnelRecord(const PersonnelRecord& r) {
    return PadTo(r.lastName, LastNameWidth) + PadTo(r.firstName, FirstNameWidth) +
           PadTo(r.password, PersonPasswordWidth) + PadTo(r.dataFileName, DataFileNameWidth) + "\r\n";
}

// Takes at least the count field and looks at no more than its 25 bytes, so digits in the version
// beside it cannot run into the count.
int ReadRecordCount(const std::string& headerBytes) {
    long n = LeadingNumber(PadTo(headerBytes, PersonnelCountWidth).substr(0, PersonnelCountWidth));
    // A count this far out of range is damage either way; keep it representable.
    if (n > 1000000) n = 1000000;
    // With both limits in place the cast to int cannot overflow. A clamped value stays wrong in
    // the same direction: 5000000 becomes 1000000, still above MaxPersonnelCount.
    if (n < -1000000) n = -1000000;
    return static_cast<int>(n);
}

PersonnelHeader DecodePersonnelHeader(const std::string& bytes) {
    std::string b = PadTo(bytes, PersonnelRecordLength);
    return PersonnelHeader{ReadRecordCount(b), b.substr(0, PersonnelCountWidth),
                           b.substr(PersonnelCountWidth, PersonnelVersionWidth),
                           b.substr(PersonnelCountWidth + PersonnelVersionWidth, PersonnelUnusedWidth)};
}

// Writes countText and ignores recordCount, so a changed number reaches the file only when the
// text is changed too.
std::string EncodePersonnelHeader(const PersonnelHeader& h) {
    return PadTo(h.countText, PersonnelCountWidth) + PadTo(h.versionText, PersonnelVersionWidth) +
           PadTo(h.unused, PersonnelUnusedWidth) + "\r\n";
}

std::string NewPersonnelHeader(const std::string& old) {
    PersonnelHeader h = DecodePersonnelHeader(old);
    // A count of 1 is the header alone, with no people. The recordCount of this local struct keeps
    // the old number, which does no harm because encoding does not use it.
    h.countText = "  1";
    h.versionText = ProgramVersionText;
    return EncodePersonnelHeader(h);
}

std::string PersonnelHeaderWithCount(const std::string& header, int count) {
    std::string b = PadTo(header, PersonnelRecordLength);
    // Replaces exactly as many bytes as it puts in, so the version, the unused bytes and the line
    // end keep their places.
    return b.replace(0, PersonnelCountWidth, PadTo(NumStr(count), PersonnelCountWidth));
}

long PersonnelRecordsIn(size_t fileSize) {
    // Adding the 2 bytes of a line end before dividing lets a last record without one count as
    // whole. 134 bytes are 68 + 66 and give 136 / 68 = 2 records; 133 bytes give 135 / 68 = 1.
    return static_cast<long>((fileSize + PersonnelRecordLength - PersonnelFieldsLength) /
                             PersonnelRecordLength);
}

// The choice rests on `held`, not on the length of `raw`, which RecordOfFile fills up to 68 bytes
// even where the file has ended.
std::string PersonnelRecordAsRead(const std::string& raw, size_t held, bool* pastEnd) {
    const bool whole = held >= PersonnelFieldsLength;
    if (pastEnd) *pastEnd = !whole;
    if (!whole) return BlankPersonnelRecord;
    if (held >= PersonnelRecordLength) return PadTo(raw, PersonnelRecordLength);
    // With 66 or 67 bytes held, whatever is left of the line end is dropped and a full CR LF put
    // in its place.
    return raw.substr(0, PersonnelFieldsLength) + "\r\n";
}

std::string PersonnelRecordOfFile(const std::string& fileBytes, int n, bool* pastEnd) {
    const std::string raw = RecordOfFile(fileBytes, n, PersonnelRecordLength);
    // A record number below 1 is placed at the end of the file, so it holds nothing and reads as
    // an empty person; the subtraction would otherwise wrap.
    const size_t from = n >= 1 ? static_cast<size_t>(n - 1) * PersonnelRecordLength : fileBytes.size();
    // This is all that remains of the file from the record on, so it may exceed 68. For record 3
    // of a 200-byte file, 200 - 136 = 64 bytes are held, less than the 66 of the fields, and the
    // record reads as blank.
    const size_t held = from < fileBytes.size() ? fileBytes.size() - from : 0;
    return PersonnelRecordAsRead(raw, held, pastEnd);
}

// Reports at most one finding. An incompatible version ends the check before the count is looked
// at, and the count tests exclude one another, with the list limit tested before the file's
// length.
Findings ValidatePersonnelHeader(const std::string& header, size_t fileSize, const std::string& file) {
    Findings out;
    const PersonnelHeader h = DecodePersonnelHeader(header);
    if (!VersionCompatible(h.versionText)) {
        out.push_back({file, 1, IncompatibleText(h.versionText) + Refused(PersonnelIncompatibleMessage),
                       Refusal::Incompatible});
        return out;
    }
    const long count = h.recordCount, records = PersonnelRecordsIn(fileSize);
    const std::string named = "the count " + std::to_string(count);
    // This finding carries no Refusal, unlike the others here: the directory still opens, with
    // nobody in it.
    if (count < 1)
        out.push_back({file, 1,
                       (HasDigit(h.countText) ? named + " is below 1"
                                              : "the count " + QuotedText(h.countText) + " is not a number") +
                           "; the screens list nobody"});
    else if (count > MaxPersonnelCount)
        out.push_back({file, 1,
                       named + " names " + std::to_string(count - 1) +
                           " people; at most 100 can be used, so the screens refuse the directory: \"" +
                           PersonnelTooLargeMessage(count) + "\"",
                       Refusal::TooLarge});
    else if (count > records)
        // Listing, and on removal moving, records that are not there would lose people.
        out.push_back({file, 1,
                       named + " names records up to " + std::to_string(count) + ", but the file holds " +
                           CountOf(records, "whole record") + Refused(PersonnelShortMessage),
                       Refusal::ShorterThanCount});
    return out;
}

// The data file name, the password and the line end are checked independently, so one record can
// give a finding for each. `k` only labels the findings.
Findings ValidatePersonnelRecord(long k, const std::string& bytes, const std::string& file) {
    Findings out;
    const PersonnelRecord r = DecodePersonnelRecord(bytes);
    const std::string stem = TrimRight(r.dataFileName);
    if (stem.empty())
        out.push_back({file, k, WhoIs(r) + " has no data file name: options 1 and 2 find no data file"});
    else if (!IsUsableDataFileName(stem))
        out.push_back({file, k,
                       "the data file name " + QuotedText(stem) + " of " + WhoIs(r) +
                           (IsPlainFileName(stem) ? " is the personnel directory's own name"
                                                  : " is not a plain file name") +
                           "; the screens will not open or delete it"});
    bool readable = false;
    // The unscrambled password is thrown away; only the flag is wanted.
    UnscramblePassword(r.password, &readable);
    if (!readable)
        out.push_back(
            {file, k,
             "the password of " + WhoIs(r) +
                 " cannot be unscrambled (a stored byte lies below the scrambling offset); option 8 "
                 "refuses this person"});
    // The length must be tested first: the compare below starts at byte 66 and relies on both
    // bytes of the line end being there.
    if (bytes.size() < PersonnelRecordLength)
        out.push_back(
            {file, k,
             "the file ends inside the line end of " + WhoIs(r) + "; the screens read the person whole"});
    else if (bytes.compare(PersonnelFieldsLength, 2, "\r\n") != 0)
        out.push_back(
            {file, k,
             "the record of " + WhoIs(r) +
                 " does not end in CR LF: it may have been overwritten; the screens read its fields "
                 "as they stand"});
    return out;
}

Findings ValidatePersonnel(const std::string& fileBytes, const std::string& file) {
    Findings out = ValidatePersonnelHeader(PersonnelRecordOfFile(fileBytes, 1), fileBytes.size(), file);
    // Past this point the count is no larger than the number of records the file holds, which the
    // loop below relies on.
    if (FirstRefusal(out) != Refusal::None) return out;
    const int count = DecodePersonnelHeader(PersonnelRecordOfFile(fileBytes, 1)).recordCount;
    // Record 1 is the header, so people start at 2. A count of 1 or less visits nobody.
    for (int k = 2; k <= count; ++k) {
        const size_t from = static_cast<size_t>(k - 1) * PersonnelRecordLength;
        // Passes the stored bytes, not PersonnelRecordOfFile's reading of them, which would put
        // the line end back and hide its loss. The last slice may be 66 or 67 bytes long.
        const Findings more = ValidatePersonnelRecord(k, fileBytes.substr(from, PersonnelRecordLength), file);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

}  // namespace nu
