#pragma once
// NU2-FIG.CNF: seven 68-byte records in the current directory.
#include <string>

#include "state.h"

namespace nu {

inline constexpr const char* ConfigFileName = "NU2-FIG.CNF";
inline constexpr int ConfigRecordLength = 68;

void ReadConfig(ProgramState& s);
void OpenConfigFile(ProgramState& s);
// Writes records 1-7 from Config into the file open in the slot, atomically, and closes it.
void WriteConfig(ProgramState& s);
void ApplyConfigDefaults(ProgramState& s);

std::string ScramblePassword(const std::string& text);
// Sets ok to false when a byte lies below the offset and cannot be unscrambled.
std::string UnscramblePassword(const std::string& text, bool* ok = nullptr);
// The suite's version rule: the first 10 characters equal, case included.
bool VersionCompatible(const ProgramState& s, const std::string& versionText);

// The 476 bytes of records 1-7 for the given configuration and save date (MM-DD-YYYY).
std::string ConfigBytes(const ConfigRecord& c, const std::string& programVersion, const std::string& savedDate);

}  // namespace nu
