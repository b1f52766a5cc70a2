/*
 * Reads the personnel directory from the people path into s.personnel. ListPersonnel calls
 * OpenPersonnelDirectory, which checks the header and turns each counted record into a list line
 * through ReadPersonnelRecord, then shows a single notice if anything failed. Whether the reads
 * succeeded is the return value; whether the directory is usable is PersonnelValid, and a caller
 * needs both. The file stays open in the shared slot after a refused header as well as after a
 * good read.
 */
#include "store/personnel.h"

#include "files/config.h"
#include "files/person_data.h"
#include "files/personnel.h"
#include "files/records.h"
#include "store/trap.h"
#include "text.h"
#include "ui/notice.h"
#include "ui/waits.h"

namespace nu {

namespace {

// The reason is shown later, with INVALID PERSONNEL FILE, as one notice.
void CannotOpen(ProgramState& s, std::string* why) {
    // A disk dialogue may have filled the screen.
    s.screen.Cls();
    if (why) *why = CannotOpenPersonnelMessage;
}

void Refuse(ProgramState& s, const std::string& message, std::string* why) {
    s.personnel.PersonnelValid = false;
    if (why) *why = message;
}

}  // namespace

bool ReadPersonnelRecord(ProgramState& s, const TrapScope& scope, int n, std::string& bytes, bool* pastEnd) {
    bool past = false;
    bool ok = Trapped(s, scope, [&] { return s.files.ReadRecord(n, bytes, &past); });
    size_t held = PersonnelRecordLength;
    if (past) {
        // A record past the end may still be partly there. For n = 3 in a file of two and a half
        // records, from is two lengths and held is half a length; in a file of two records held is
        // 0. An n below 1 gets SIZE_MAX, which also gives 0.
        const size_t from = n >= 1 ? static_cast<size_t>(n - 1) * PersonnelRecordLength : SIZE_MAX;
        const size_t size = s.files.BytesInFile();
        held = from < size ? size - from : 0;
    }
    // A skipped read yields a blank record, so callers never decode leftover bytes.
    bytes = ok ? PersonnelRecordAsRead(bytes, held, pastEnd) : BlankPersonnelRecord;
    if (!ok && pastEnd) *pastEnd = past;
    return ok;
}

TrapScope PersonnelScope(const ProgramState& s, MissingFile missing) {
    return TrapScope{.dosPath = s.config.Config.peoplePath,
                     .fileName = PersonnelFileName,
                     .missing = missing,
                     .armed = true};
}

bool OpenPersonnelDirectory(ProgramState& s, MissingFile missing, std::string* why) {
    s.files.Close();
    const TrapScope scope = PersonnelScope(s, missing);
    if (FindDataFile(s, scope) != Reach::Found) {
        CannotOpen(s, why);
        return false;
    }

    const std::string path = s.config.Config.peoplePath + PersonnelFileName;
    if (!Trapped(s, scope, [&] { return s.files.OpenRecords(path, PersonnelRecordLength); })) {
        s.files.Close();
        CannotOpen(s, why);
        return false;
    }

    std::string headerBytes;
    bool allRead = ReadPersonnelRecord(s, scope, 1, headerBytes);
    // Stored before the check because the too-large message quotes it, so a refused file leaves
    // its count here too.
    s.personnel.PersonnelCount = DecodePersonnelHeader(headerBytes).recordCount;
    switch (FirstRefusal(ValidatePersonnelHeader(headerBytes, s.files.BytesInFile()))) {
        case Refusal::Incompatible:
            Refuse(s, PersonnelIncompatibleMessage, why);
            // This is true when the header was read, even though the directory is refused;
            // PersonnelValid tells the two apart.
            return allRead;
        case Refusal::TooLarge:
            // Guessing which people are real could lose one on the next removal.
            Refuse(s, PersonnelTooLargeMessage(s.personnel.PersonnelCount), why);
            return allRead;
        case Refusal::None:
            break;
        default:
            Refuse(s, PersonnelShortMessage, why);
            return allRead;
    }

    s.personnel.PersonnelValid = true;
    // Record 1 is read twice, first as the header and here as the first person, so list positions
    // equal record numbers.
    for (int k = 1; k <= s.personnel.PersonnelCount; ++k) {
        std::string bytes;
        // The read stands before && so that one skipped record does not stop the later ones from
        // being read.
        allRead = ReadPersonnelRecord(s, scope, k, bytes) && allRead;
        PersonnelRecord r = DecodePersonnelRecord(bytes);
        s.personnel.ListItems[static_cast<size_t>(k)] = TrimRight(r.firstName) + " " + TrimRight(r.lastName);
    }
    return allRead;
}

bool ListPersonnel(ProgramState& s, MissingFile missing) {
    s.files.Close();
    std::string why;
    const bool opened = OpenPersonnelDirectory(s, missing, &why);
    // Both are tested: CannotOpen leaves PersonnelValid as it was, and a refused header can still
    // return true.
    if (!s.personnel.PersonnelValid || !opened) {
        // One problem, one notice: the reason and the verdict together, one key.
        std::vector<std::string> notice;
        // No reason is set when only a person's record was skipped, and the verdict then stands
        // alone.
        if (!why.empty()) notice.push_back(why);
        notice.push_back("INVALID PERSONNEL FILE");
        ShowNotice(s, notice);
        return false;
    }
    return true;
}

}  // namespace nu
