// Placeholder until this module is built; every function here does nothing yet.
#include "files/food.h"

namespace nu {

void ReadFoodCategories(ProgramState& s) { s.FoodDirectoryValid = "N"; }
}  // namespace nu
