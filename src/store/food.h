#pragma once
// The screens reading the food directory and its categories, under the error trap.
#include <optional>
#include <string>

#include "files/food.h"
#include "state.h"
#include "store/trap.h"

namespace nu {

// ReadFoodCategories with the reason a directory was not read, for callers that must tell a
// compatible directory they cannot use from one of another version.
// CATTY.DAT in the food path, as the disk dialogues name it.
TrapScope FoodDirectoryScope(const ProgramState& s, MissingFile missing);

FoodDirectoryRead ReadFoodDirectory(ProgramState& s, MissingFile missing);

void ReadFoodCategories(ProgramState& s, MissingFile missing);

}  // namespace nu
