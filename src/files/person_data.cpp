// Placeholder until this module is built; every function here does nothing yet.
#include "files/person_data.h"

namespace nu {

void LoadItemLabels(ProgramState&) {}
DataFileOpen OpenPersonDataFile(ProgramState&) { return DataFileOpen::NotFound; }
DayRecord DecodeDayRecord(const std::string&) { return {}; }
std::string EncodeDayRecord(const DayRecord&) { return {}; }
}  // namespace nu
