// Placeholder until this module is built; every function here does nothing yet.
#include "files/config.h"

namespace nu {

void ReadConfig(ProgramState& s) { s.ConfigFound = "N"; s.ConfigCurrent = "N"; }
void OpenConfigFile(ProgramState&) {}
void WriteConfig(ProgramState&) {}
void ApplyConfigDefaults(ProgramState&) {}
std::string ScramblePassword(const std::string& t) { return t; }
std::string UnscramblePassword(const std::string& t, bool*) { return t; }
bool VersionCompatible(const ProgramState& s, const std::string& v) { return v.substr(0, 10) == s.ProgramVersion.substr(0, 10); }
std::string ConfigBytes(const ConfigRecord&, const std::string&, const std::string&) { return {}; }
}  // namespace nu
