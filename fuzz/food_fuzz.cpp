// Any bytes as CATTY.DAT: reading the food directory must not crash, must fill no more of the table
// than it holds and than the file holds, must not change a byte of the file, and must read exactly
// the directories check's validator finds nothing to refuse in.
#include <cstdlib>

#include "files/food.h"
#include "fuzz_platform.h"
#include "store/food.h"
#include "store/trap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static nu::fuzz::Platform p;
    p.Reset();
    p.Write("CATTY.DAT", data, size);
    nu::FoodDirectoryRead got = nu::FoodDirectoryRead::Unreachable;
    try {
        got = nu::ReadFoodDirectory(p.state, nu::MissingFile::Silent);
    } catch (const nu::fuzz::NoMoreKeys&) {
    } catch (const nu::ProgramExit&) {
    }
    p.files.Close();
    if (got == nu::FoodDirectoryRead::Read &&
        (p.state.food.FoodCategoryCount > nu::FoodTableLast ||
         static_cast<size_t>(std::max(p.state.food.FoodCategoryCount, 0)) * 36 > size))
        std::abort();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (p.Read("CATTY.DAT") != bytes) std::abort();
    if ((got == nu::FoodDirectoryRead::Read) !=
        (nu::FirstRefusal(nu::ValidateFood(bytes)) == nu::Refusal::None))
        std::abort();
    return 0;
}
