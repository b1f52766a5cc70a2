// Any bytes as DIETPRS.PRS: listing the directory must not crash, must never list more people than
// ListItems holds, must not change a byte of the file, and must list exactly the directories
// check's validator finds nothing to refuse in.
#include <cstdlib>

#include "files/personnel.h"
#include "fuzz_platform.h"
#include "store/personnel.h"
#include "store/trap.h"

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
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (p.Read("DIETPRS.PRS") != bytes) std::abort();
    if (listed != (nu::FirstRefusal(nu::ValidatePersonnel(bytes)) == nu::Refusal::None)) std::abort();
    return 0;
}
