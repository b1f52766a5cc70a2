#include "store/config.h"

#include <cerrno>
#include <cstdio>

#include "files/config.h"
#include "files/person_data.h"
#include "files/personnel.h"
#include "files/records.h"
#include "store/trap.h"
#include "text.h"

namespace nu {

namespace {

constexpr size_t WrittenBytes = static_cast<size_t>(ConfigRecordCount) * ConfigRecordLength;

std::string SavingChanges(ProgramState& s) {
    s.screen.Cls();
    s.screen.Locate(10, 5);
    s.screen.Print("SAVING CHANGES");
    return ConfigBytes(s.config.Config, s.menu.ProgramVersion, SavedDateText(s.clock.Today()));
}

// After a save: the file as this copy left it, for the next save to stand on.
void NoteSaved(ProgramState& s) {
    const bool slotHoldsIt = s.files.IsOpen() && EqualNoCase(s.files.OpenDosPath(), ConfigFileName);
    s.config.ConfigAsRead = slotHoldsIt ? std::optional<std::string>(s.files.BytesAsRead()) : ConfigNow(s);
}

}  // namespace

TrapScope ConfigScope(MissingFile missing) {
    return TrapScope{.dosPath = "", .fileName = ConfigFileName, .missing = missing, .armed = true};
}

void OpenConfigFile(ProgramState& s, MissingFile missing) {
    Trapped(s, ConfigScope(missing), [&] { return s.files.OpenRecords(ConfigFileName, ConfigRecordLength); });
}

void ReadConfig(ProgramState& s, MissingFile missing) {
    s.config.ConfigCurrent = false;
    s.config.ConfigFound = false;
    const TrapScope scope = ConfigScope(missing);
    if (FindDataFile(s, scope) != Reach::Found) return;

    OpenConfigFile(s, missing);
    if (!s.files.IsOpen()) return;  // the user gave up on a file that vanished since the check
    s.config.ConfigFound = true;
    s.config.ConfigAsRead = s.files.BytesAsRead();

    // Records 1-4 are read before anything is taken, so that a file found wanting leaves Config as it was.
    std::array<std::string, 4> record;
    bool complete = true;
    for (int n : {2, 1, 3, 4}) {
        bool pastEnd = false;
        std::string& bytes = record[static_cast<size_t>(n - 1)];
        if (!Trapped(s, scope, [&] { return s.files.ReadRecord(n, bytes, &pastEnd); })) return;
        complete = complete && !pastEnd;
        if (n == 2)
            s.config.Configured =
                MarkedConfigured(bytes) ? ConfiguredMark::Configured : ConfiguredMark::NotConfigured;
    }

    const ConfigContents read = DecodeConfig(record, complete);
    if (!read.Usable()) return;
    s.config.ConfigCurrent = true;
    ConfigRecord& c = s.config.Config;
    const ConfigRecord& v = read.values;
    c.passwordRequired = v.passwordRequired;
    c.masterPassword = v.masterPassword;
    c.defaultLastName = v.defaultLastName;
    c.defaultFirstName = v.defaultFirstName;
    c.defaultPassword = v.defaultPassword;
    c.defaultDataFile = v.defaultDataFile;
    c.foodPath = v.foodPath;
    c.peoplePath = v.peoplePath;
}

std::optional<std::string> ConfigNow(ProgramState& s) {
    std::string bytes;
    if (!s.files.ReadWhole(ConfigFileName, bytes).ok()) return std::nullopt;
    return bytes;
}

void WriteConfig(ProgramState& s, MissingFile missing, const std::optional<std::string>& asRead) {
    const std::string bytes = SavingChanges(s);

    // The whole file is replaced at once, so a failure part-way leaves the old one; whatever it held
    // past record 7 belongs to someone else and is carried over, read again under the save's lock.
    const std::string* expected = asRead ? &*asRead : nullptr;
    bool saved = false;
    try {
        saved = Trapped(s, ConfigScope(missing),
                        [&] { return s.files.ReplaceWhole(ConfigFileName, bytes, WrittenBytes, expected); });
    } catch (const OperationRefused&) {
        // The next form or list starts from what the other copy saved, not from what was refused.
        s.files.Close();
        ReadConfig(s, MissingFile::Silent);
        s.files.Close();
        throw;
    }
    if (saved) NoteSaved(s);
    s.files.Close();
}

SaveOnto WriteConfigOnto(ProgramState& s, const std::optional<std::string>& found) {
    s.files.Close();  // the slot may hold the file of the disk that was taken out
    const std::string bytes = SavingChanges(s);
    bool diskChanged = false;
    // A file made since the look, or one changed or gone since, is not what the user was asked about.
    const bool done = Trapped(s, ConfigScope(MissingFile::Ask), [&] {
        FileResult r = found ? s.files.ReplaceWhole(ConfigFileName, bytes, WrittenBytes, &*found)
                             : s.files.CreateWhole(ConfigFileName, bytes);
        if (r.hostErrno == (found ? ESTALE : EEXIST)) {
            diskChanged = true;
            return FileResult{};
        }
        return r;
    });
    SaveOnto result = !done ? SaveOnto::GaveUp : diskChanged ? SaveOnto::DiskChanged : SaveOnto::Saved;
    if (result == SaveOnto::Saved) NoteSaved(s);
    s.files.Close();
    return result;
}

void ApplyConfigDefaults(ProgramState& s) {
    s.config.Config = DefaultConfig(s.settings);
}

}  // namespace nu
