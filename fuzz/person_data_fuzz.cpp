// Any bytes as a person data file: the version check must not crash and must take the file as
// current only when it holds a whole version record of the suite's version; every day record of
// it decodes and encodes back to the same bytes, and every value survives the day form's text. The
// file opens exactly when check's validator finds nothing to refuse in it.
#include <cstdlib>

#include "files/person_data.h"
#include "fuzz_platform.h"
#include "store/person_data.h"
#include "store/trap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static nu::fuzz::Platform p;
    p.Reset();
    p.Write("ANN.PRS", data, size);
    p.state.person.CurrentDataFile = "ANN";
    nu::DataFileOpen got = nu::DataFileOpen::NotFound;
    try {
        got = nu::OpenPersonDataFile(p.state, nu::MissingFile::Silent);
    } catch (const nu::fuzz::NoMoreKeys&) {
    } catch (const nu::ProgramExit&) {
    }
    p.files.Close();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (got == nu::DataFileOpen::Opened &&
        (size < 372u * 60 || bytes.compare(371 * 60, 10, "VERSION 2.") != 0))
        std::abort();
    if ((got == nu::DataFileOpen::Opened) !=
        (nu::FirstRefusal(nu::ValidatePersonData(bytes, "ANN.PRS")) == nu::Refusal::None))
        std::abort();
    for (size_t at = 0; at + 60 <= size && at < 366 * 60; at += 60) {
        const std::string record = bytes.substr(at, 60);
        nu::DayRecord day = nu::DecodeDayRecord(record);
        if (nu::EncodeDayRecord(day) != record) std::abort();
        for (int16_t v : day) {
            int16_t back = 0;
            if (!nu::ParseDayValue(nu::DayValueText(v), back) || back != v) std::abort();
        }
    }
    return 0;
}
