#include "files/personnel.h"

#include "files/config.h"
#include "files/records.h"
#include "files/trap.h"
#include "text.h"
#include "ui/waits.h"

namespace nu {

PersonnelRecord DecodePersonnelRecord(const std::string& bytes) {
    std::string b = PadTo(bytes, PersonnelRecordLength);
    return PersonnelRecord{b.substr(0, 25), b.substr(25, 25), b.substr(50, 8), b.substr(58, 8)};
}

std::string EncodePersonnelRecord(const PersonnelRecord& r) {
    return PadTo(r.lastName, 25) + PadTo(r.firstName, 25) + PadTo(r.password, 8) + PadTo(r.dataFileName, 8) +
           "\r\n";
}

int ReadRecordCount(const std::string& headerBytes) {
    long n = LeadingNumber(PadTo(headerBytes, 25).substr(0, 25));
    // A count this far out of range is damage either way; keep it representable.
    if (n > 1000000) n = 1000000;
    if (n < -1000000) n = -1000000;
    return static_cast<int>(n);
}

PersonnelHeader DecodePersonnelHeader(const std::string& bytes) {
    std::string b = PadTo(bytes, PersonnelRecordLength);
    return PersonnelHeader{ReadRecordCount(b), b.substr(0, 25), b.substr(25, 25)};
}

namespace {

// Records the count names but the file lacks are empty people, never NUL garbage.
const std::string BlankPersonnelRecord = std::string(PersonnelRecordLength - 2, ' ') + "\r\n";

}  // namespace

bool ReadPersonnelRecord(ProgramState& s, int n, std::string& bytes, bool* pastEnd) {
    bool past = false;
    bool ok = Trapped(s, [&] { return s.files.ReadRecord(n, bytes, &past); });
    if (!ok || past) bytes = BlankPersonnelRecord;
    if (pastEnd) *pastEnd = past;
    return ok;
}

std::string PersonnelRecordOfFile(const std::string& fileBytes, int n, bool* pastEnd) {
    bool past = false;
    std::string bytes = RecordOfFile(fileBytes, n, PersonnelRecordLength, &past);
    if (past) bytes = BlankPersonnelRecord;
    if (pastEnd) *pastEnd = past;
    return bytes;
}

namespace {

void CannotOpen(ProgramState& s) {
    s.screen.Cls();
    s.screen.Print("Unable to open personnel file. Aborting");
    PressAnyKey(s);
    s.screen.Print("", LineEnd);
}

}  // namespace

void OpenPersonnelDirectory(ProgramState& s) {
    s.files.Close();
    s.trap.DataPath = s.config.Config.peoplePath;
    s.trap.DataFileName = PersonnelFileName;
    FindDataFile(s);
    if (s.trap.FileError != 0) {
        CannotOpen(s);
        return;
    }

    const std::string path = s.config.Config.peoplePath + PersonnelFileName;
    if (!Trapped(s, [&] { return s.files.OpenRecords(path, PersonnelRecordLength); })) {
        if (s.trap.FileError == 0) s.trap.FileError = 1;
        s.files.Close();
        CannotOpen(s);
        return;
    }

    std::string headerBytes;
    ReadPersonnelRecord(s, 1, headerBytes);
    const PersonnelHeader header = DecodePersonnelHeader(headerBytes);
    s.personnel.PersonnelCount = header.recordCount;

    if (!VersionCompatible(s, header.versionText)) {
        s.personnel.PersonnelValid = false;
        s.screen.Print("Incompatible Version of Personnel File", LineEnd);
        PressAnyKey(s);
        return;
    }
    // The list has room for 100 people; a larger count is damage, and guessing which people
    // are real could lose one on the next removal.
    if (s.personnel.PersonnelCount > MaxPersonnelCount) {
        s.personnel.PersonnelValid = false;
        s.screen.Print("Personnel file counts" + NumText(s.personnel.PersonnelCount - 1) +
                           "people; at most 100 can be used",
                       LineEnd);
        PressAnyKey(s);
        s.screen.Print("", LineEnd);
        return;
    }

    // A count beyond the end of the file would list, and on removal move, records that are not there;
    // a last record cut short is still there.
    const size_t started = (s.files.BytesInFile() + PersonnelRecordLength - 1) / PersonnelRecordLength;
    if (s.personnel.PersonnelCount > static_cast<long>(started)) {
        s.personnel.PersonnelValid = false;
        s.screen.Print("Personnel file is shorter than its count", LineEnd);
        PressAnyKey(s);
        s.screen.Print("", LineEnd);
        return;
    }

    s.personnel.PersonnelValid = true;
    for (int k = 1; k <= s.personnel.PersonnelCount; ++k) {
        std::string bytes;
        ReadPersonnelRecord(s, k, bytes);
        PersonnelRecord r = DecodePersonnelRecord(bytes);
        s.personnel.ListItems[static_cast<size_t>(k)] = TrimRight(r.firstName) + " " + TrimRight(r.lastName);
    }
}

bool ListPersonnel(ProgramState& s) {
    s.files.Close();
    OpenPersonnelDirectory(s);
    if (!s.personnel.PersonnelValid || s.trap.FileError != 0) {
        s.screen.Print("INVALID PERSONNEL FILE", LineEnd);
        PressAnyKey(s);
        return false;
    }
    return true;
}

}  // namespace nu
