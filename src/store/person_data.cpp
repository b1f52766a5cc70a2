/*
 * Opens the current person's data file from the people path and fills the table of item labels.
 * OpenPersonDataFile checks the name, finds and opens the file, then judges its size and version
 * record together. The file is left open in the shared slot for both Opened and Incompatible, so
 * the caller must go by the result and not by the slot.
 */
#include "store/person_data.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "files/config.h"
#include "files/person_data.h"
#include "files/records.h"
#include "store/trap.h"
#include "text.h"

namespace nu {

void LoadItemLabels(ProgramState& s) {
    // The table counts from 1, so ItemLabels[0] lands in slot 1.
    for (size_t i = 0; i < ItemLabels.size(); ++i) s.person.NutrientItemTable[i + 1] = ItemLabels[i];
}

TrapScope DataFileScope(const ProgramState& s, MissingFile missing) {
    return TrapScope{.dosPath = s.config.Config.peoplePath,
                     .fileName = s.person.CurrentDataFile + ".PRS",
                     .missing = missing,
                     .armed = true};
}

DataFileOpen OpenPersonDataFile(ProgramState& s, MissingFile missing) {
    // Checked before the name becomes part of a path; a refused name leaves the slot as it was.
    if (!IsUsableDataFileName(s.person.CurrentDataFile)) return DataFileOpen::UnsafeName;
    const TrapScope scope = DataFileScope(s, missing);
    if (FindDataFile(s, scope) != Reach::Found) return DataFileOpen::NotFound;

    s.files.Close();
    const std::string path = s.config.Config.peoplePath + s.person.CurrentDataFile + ".PRS";
    if (!Trapped(s, scope, [&] { return s.files.OpenRecords(path, DayRecordLength); })) {
        s.files.Close();
        return DataFileOpen::NotFound;
    }
    // A short file has no version record; reading past its end must not pass for a version.
    std::string version;
    // In a shorter file version stays empty, and the shape check below decides on that.
    if (s.files.RecordsInFile() >= VersionRecordNumber) {
        bool pastEnd = false;
        if (!Trapped(s, scope, [&] { return s.files.ReadRecord(VersionRecordNumber, version, &pastEnd); }) ||
            pastEnd)
            return DataFileOpen::Incompatible;
    }
    const Findings found = ValidatePersonDataShape(s.files.BytesInFile(), version, scope.fileName);
    return FirstRefusal(found) == Refusal::None ? DataFileOpen::Opened : DataFileOpen::Incompatible;
}

}  // namespace nu
