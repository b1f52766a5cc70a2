// Any bytes as CATTY.DAT: reading the food directory must not crash, must fill no more of the table
// than it holds and than the file holds, and must not change a byte of the file.
#include <cstdlib>

#include "files/food.h"
#include "fuzz_platform.h"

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
    if (p.Read("CATTY.DAT") != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    return 0;
}
