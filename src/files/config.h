#pragma once
// NU2-FIG.CNF: seven 68-byte records in the current directory.
#include <array>
#include <string>

#include "files/format.h"
#include "files/trap.h"
#include "settings.h"
#include "state.h"

namespace nu {

inline constexpr const char* ConfigFileName = "NU2-FIG.CNF";
inline constexpr int ConfigRecordLength = 68;

// The configuration file in the current directory, as the disk dialogues name it.
TrapScope ConfigScope(MissingFile missing);
void ReadConfig(ProgramState& s, MissingFile missing);
void OpenConfigFile(ProgramState& s, MissingFile missing);
// Writes records 1-7 from Config into the file open in the slot, atomically, and closes it. With
// asRead, refused (nothing written, Config read again from the file) when the file no longer holds
// those bytes: another copy changed it since the form or the list was filled.
void WriteConfig(ProgramState& s, MissingFile missing, const std::optional<std::string>& asRead);
// Writes records 1-7 from Config onto the disk now in the drive, where the look before found the
// configuration `found` holds (none: there was no file, and one is made with all seven records).
// DiskChanged, with nothing written, when the disk no longer holds what the look found.
enum class SaveOnto { Saved, DiskChanged, GaveUp };
SaveOnto WriteConfigOnto(ProgramState& s, const std::optional<std::string>& found);
// NU2-FIG.CNF as it is now, for a save that must not undo what another copy does meanwhile.
std::optional<std::string> ConfigNow(ProgramState& s);
void ApplyConfigDefaults(ProgramState& s);
// The configuration a new file receives: paths on drive A, the settings' default passwords.
ConfigRecord DefaultConfig(const Settings& settings);

std::string ScramblePassword(const std::string& text);
// Sets ok to false when a byte lies below the offset and cannot be unscrambled.
std::string UnscramblePassword(const std::string& text, bool* ok = nullptr);

// What records 1 to 4 of a configuration say, as ReadConfig takes them.
struct ConfigContents {
    bool complete = false;    // the file holds records 1 to 4 whole
    bool configured = false;  // record 2 is not marked "NOT CONFIGURED"
    std::string versionText;  // bytes 26-50 of record 2, as stored
    bool compatible = false;  // the version rule
    bool masterPasswordReadable = false, personPasswordReadable = false;
    ConfigRecord values;  // every field ReadConfig loads; left empty unless Usable()
    bool Usable() const { return complete && compatible && masterPasswordReadable && personPasswordReadable; }
};
bool MarkedConfigured(const std::string& record2);
// records[0] to records[3] are records 1 to 4 as read.
ConfigContents DecodeConfig(const std::array<std::string, 4>& records, bool complete);
// The same from the whole file held in memory.
ConfigContents DecodeConfigFile(const std::string& fileBytes);
// Everything wrong with the file; a refusal is a configuration the screens take as not of the
// current version.
Findings ValidateConfig(const std::string& fileBytes, const std::string& file = ConfigFileName);

// The 476 bytes of records 1-7 for the given configuration and save date (MM-DD-YYYY).
std::string ConfigBytes(const ConfigRecord& c, const std::string& programVersion,
                        const std::string& savedDate);

}  // namespace nu
