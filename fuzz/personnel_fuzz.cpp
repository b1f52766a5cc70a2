// Any bytes as DIETPRS.PRS: listing the directory must not crash, must never list more people than
// ListItems holds, and must not change a byte of the file.
#include <cstdlib>

#include "files/personnel.h"
#include "fuzz_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static nu::fuzz::Platform p;
    p.Reset();
    p.Write("DIETPRS.PRS", data, size);
    bool listed = false;
    try {
        listed = nu::ListPersonnel(p.state, nu::MissingFile::Silent);
    } catch (const nu::fuzz::NoMoreKeys&) {
    } catch (const nu::ProgramExit&) {
    }
    p.files.Close();
    if (listed &&
        (!p.state.personnel.PersonnelValid || p.state.personnel.PersonnelCount > nu::MaxPersonnelCount))
        std::abort();
    if (p.Read("DIETPRS.PRS") != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    return 0;
}
