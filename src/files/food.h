#pragma once
// CATTY.DAT: 36-byte records, the header first, then one record per food category.
#include "state.h"

namespace nu {

inline constexpr const char* FoodDirectoryFileName = "CATTY.DAT";
inline constexpr int FoodRecordLength = 36;

void ReadFoodCategories(ProgramState& s);

}  // namespace nu
