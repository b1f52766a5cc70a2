#pragma once
// NU2-FIG.CNF: seven 68-byte records in the current directory.
#include <array>
#include <string>

#include "calendar.h"
#include "files/format.h"
#include "settings.h"

namespace nu {

struct ConfigRecord {
    std::string defaultLastName, defaultFirstName, defaultPassword, defaultDataFile;
    std::string masterPassword, passwordRequired;  // passwordRequired as typed into the form
    std::string foodPath, peoplePath;
    std::string reserved5, reserved6, reserved7;
};

// The letters the configuration stores for passwords on and off; any other text means off.
inline constexpr char PasswordsOn[] = "Y", PasswordsOff[] = "N";
inline bool PasswordsRequired(const ConfigRecord& c) {
    return c.passwordRequired == PasswordsOn;
}

// Each byte of a stored password lies this far above the byte typed.
inline constexpr int PasswordOffset = 50;

inline constexpr const char* ConfigFileName = "NU2-FIG.CNF";
inline constexpr int ConfigRecordLength = 68;
inline constexpr int ConfigRecordCount = 7;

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

// The save date as record 2 holds it: MM-DD-YYYY.
std::string SavedDateText(const Date& d);

// The 476 bytes of records 1-7 for the given configuration and save date (MM-DD-YYYY).
std::string ConfigBytes(const ConfigRecord& c, const std::string& programVersion,
                        const std::string& savedDate);

}  // namespace nu
