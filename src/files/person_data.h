#pragma once
// A person's data file: 60-byte records, one per day of the year, the version in record 372.
#include <array>
#include <cstdint>
#include <string>

#include "state.h"

namespace nu {

inline constexpr int DayRecordLength = 60;
inline constexpr int VersionRecordNumber = 372;

enum class DataFileOpen { Opened, NotFound, Incompatible };

void LoadItemLabels(ProgramState& s);
DataFileOpen OpenPersonDataFile(ProgramState& s);

using DayRecord = std::array<int16_t, 30>;  // fields 1-30 at indices 0-29
DayRecord DecodeDayRecord(const std::string& bytes);
std::string EncodeDayRecord(const DayRecord& r);

}  // namespace nu
