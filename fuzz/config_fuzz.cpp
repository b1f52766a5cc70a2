// Any bytes as NU2-FIG.CNF: reading must not crash, and a file taken as current must hold
// values of the widths the settings form relies on.
#include <cstdlib>

#include "files/config.h"
#include "fuzz_platform.h"
#include "store/config.h"
#include "store/trap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static nu::fuzz::Platform p;
    p.Reset();
    p.Write("NU2-FIG.CNF", data, size);
    try {
        nu::ReadConfig(p.state, nu::MissingFile::Silent);
    } catch (const nu::fuzz::NoMoreKeys&) {
    } catch (const nu::ProgramExit&) {
    }
    const auto& c = p.state.config.Config;
    if (p.state.config.ConfigCurrent &&
        (c.defaultLastName.size() != 25 || c.masterPassword.size() != 8 || c.foodPath.size() > 62))
        std::abort();
    return 0;
}
