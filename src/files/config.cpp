#include "files/config.h"

#include <cerrno>
#include <cstdio>

#include "calendar.h"
#include "files/person_data.h"
#include "files/personnel.h"
#include "files/records.h"
#include "platform/disk/dos_path.h"
#include "text.h"

namespace nu {

namespace {

// Record 1, the default person, is laid out as a record of the personnel directory. Record 2:
constexpr size_t SavedDateWidth = 25, VersionWidth = 25, PasswordWidth = 8, PasswordRequiredWidth = 8;
// Offsets count from 1, as Field expects: the version starts at 26, the password at 51 and
// passwordRequired at 59. With CR LF the record comes to 68 bytes.
constexpr size_t VersionAt = 1 + SavedDateWidth, PasswordAt = VersionAt + VersionWidth,
                 PasswordRequiredAt = PasswordAt + PasswordWidth;
// Records 3 to 7: a path, then the tail of record 2.
constexpr size_t PathWidth = 62;
const std::string CrLf = "\r\n";

// The record must reach as far as from - 1, or substr throws; callers pad it to the full length
// first.
std::string Field(const std::string& record, size_t from, size_t width) {
    return record.substr(from - 1, width);
}

}  // namespace

std::string SavedDateText(const Date& d) {
    char buf[32];
    // The remainders hold each part to its digits, so an ordinary date takes 10 characters, month
    // first: 5 March 2024 gives 03-05-2024.
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", d.month % 100, d.day % 100, d.year % 10000);
    return buf;
}

std::string ScramblePassword(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) + PasswordOffset);
    return out;
}

// Subtracts what ScramblePassword added. A byte below the offset clears ok, but the text is still
// returned at full length, so the caller has to look at the flag. ok may be null.
std::string UnscramblePassword(const std::string& text, bool* ok) {
    std::string out = text;
    bool good = true;
    for (char& c : out) {
        auto code = static_cast<unsigned char>(c);
        if (code < PasswordOffset) good = false;
        c = static_cast<char>(code - PasswordOffset);
    }
    if (ok) *ok = good;
    return out;
}

// Passwords are padded before scrambling, so their trailing blanks are stored scrambled too.
// Padding afterwards would leave plain blanks that do not unscramble to blanks.
std::string ConfigBytes(const ConfigRecord& c, const std::string& programVersion,
                        const std::string& savedDate) {
    std::string record1 = EncodePersonnelRecord(
        {c.defaultLastName, c.defaultFirstName,
         ScramblePassword(PadTo(c.defaultPassword, PersonPasswordWidth)), c.defaultDataFile});
    std::string record2 = PadTo(savedDate, SavedDateWidth) + PadTo(programVersion, VersionWidth) +
                          ScramblePassword(PadTo(c.masterPassword, PasswordWidth)) +
                          PadTo(c.passwordRequired, PasswordRequiredWidth) + CrLf;
    // Records 3-7 end in what record 2 ends in: the blank tail of passwordRequired and CR LF.
    std::string tail = record2.substr(PathWidth, ConfigRecordLength - PathWidth);
    std::string out = record1 + record2;
    for (const std::string* text : {&c.foodPath, &c.peoplePath, &c.reserved5, &c.reserved6, &c.reserved7})
        out += PadTo(*text, PathWidth) + tail;
    return out;
}

// Only the phrase counts, so a blank date field is taken as configured.
bool MarkedConfigured(const std::string& record2) {
    return Field(PadTo(record2, ConfigRecordLength), 1, SavedDateWidth).find("NOT CONFIGURED") ==
           std::string::npos;
}

// Fills the flags and versionText whatever the records hold, and values only if the result is
// usable. ValidateConfig relies on this to explain a refusal.
ConfigContents DecodeConfig(const std::array<std::string, 4>& records, bool complete) {
    ConfigContents out;
    std::array<std::string, 4> r;
    // Short or missing records are padded so that the offsets below stay in range.
    for (size_t i = 0; i < r.size(); ++i) r[i] = PadTo(records[i], ConfigRecordLength);
    out.complete = complete;
    out.configured = MarkedConfigured(r[1]);
    out.versionText = Field(r[1], VersionAt, VersionWidth);
    const PersonnelRecord person = DecodePersonnelRecord(r[0]);
    out.compatible = VersionCompatible(out.versionText);
    // A truncated file, or a password that cannot be unscrambled, is no file of the current version.
    std::string master =
        UnscramblePassword(Field(r[1], PasswordAt, PasswordWidth), &out.masterPasswordReadable);
    // Both passwords are unscrambled before the test below because doing so sets their readable
    // flags.
    std::string password = UnscramblePassword(person.password, &out.personPasswordReadable);
    if (!out.Usable()) return out;
    ConfigRecord& c = out.values;
    c.passwordRequired = Trim(Field(r[1], PasswordRequiredAt, PasswordRequiredWidth));
    // Not trimmed, unlike the paths: the master password keeps its padding to 8 characters.
    c.masterPassword = master;
    c.defaultLastName = person.lastName;
    c.defaultFirstName = person.firstName;
    c.defaultPassword = password;
    c.defaultDataFile = person.dataFileName;
    c.foodPath = Trim(Field(r[2], 1, PathWidth));
    c.peoplePath = Trim(Field(r[3], 1, PathWidth));
    return out;
}

ConfigContents DecodeConfigFile(const std::string& fileBytes) {
    std::array<std::string, 4> records;
    bool complete = true;
    for (long n = 1; n <= 4; ++n) {
        bool pastEnd = false;
        records[static_cast<size_t>(n - 1)] = RecordOfFile(fileBytes, n, ConfigRecordLength, &pastEnd);
        complete = complete && !pastEnd;
    }
    return DecodeConfig(records, complete);
}

// An incomplete file gets one finding for the file as a whole, with record number 0, instead of
// complaints about fields that are mere padding. Findings with Refusal::None are remarks that do
// not make the file unusable.
Findings ValidateConfig(const std::string& fileBytes, const std::string& file) {
    const ConfigContents config = DecodeConfigFile(fileBytes);
    const std::string notCurrent = ", so the program takes the file as not of the current version";
    Findings out;
    auto find = [&](long record, const std::string& text, Refusal refusal) {
        out.push_back({file, record, text, refusal});
    };
    if (!config.complete) {
        find(0,
             "holds " + CountOf(static_cast<long>(fileBytes.size()), "byte") +
                 "; records 1 to 4 need 272, so the program takes it as not of the current version",
             Refusal::Incomplete);
    } else {
        if (!config.compatible)
            find(2,
                 "version " + QuotedText(config.versionText) +
                     " is not compatible: its first 10 characters must be \"VERSION 2.\"",
                 Refusal::Incompatible);
        if (!config.masterPasswordReadable)
            find(2,
                 "the master password cannot be unscrambled (a stored byte lies below the scrambling "
                 "offset)" +
                     notCurrent,
                 Refusal::PasswordUnreadable);
        if (!config.personPasswordReadable)
            find(1,
                 "the default person's password cannot be unscrambled (a stored byte lies below the "
                 "scrambling offset)" +
                     notCurrent,
                 Refusal::PasswordUnreadable);
    }
    if (!config.configured)
        find(2,
             "marked NOT CONFIGURED: the screens offer only options 1, 4 and 9 until option 4 saves the "
             "settings",
             Refusal::None);
    // Past this point values are needed, and an unusable file leaves them unfilled.
    if (!config.Usable()) return out;
    const std::string stem = TrimRight(config.values.defaultDataFile);
    if (!stem.empty() && !IsUsableDataFileName(stem))
        find(1,
             "the default person's data file name " + QuotedText(stem) +
                 (IsPlainFileName(stem) ? " is the personnel directory's own name"
                                        : " is not a plain file name"),
             Refusal::None);
    return out;
}

ConfigRecord DefaultConfig(const Settings& settings) {
    ConfigRecord c;
    c.masterPassword = settings.DefaultMasterPassword;
    // Two characters and 60 blanks fill the 62 of PathWidth. Decoding trims the path to "A:",
    // which pads back to the same bytes on the next save.
    c.foodPath = "A:" + std::string(60, ' ');
    c.peoplePath = "A:" + std::string(60, ' ');
    c.defaultFirstName = "DEMO";
    c.defaultLastName = "NSTRATION";
    c.passwordRequired = PasswordsOff;
    c.defaultPassword = settings.DefaultPersonPassword;
    c.defaultDataFile = "DEMO";
    c.reserved5 = std::string(62, 'A');
    c.reserved6 = std::string(62, 'A');
    c.reserved7 = std::string(62, 'A');
    return c;
}

}  // namespace nu
