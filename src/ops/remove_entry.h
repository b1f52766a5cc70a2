#pragma once
// Taking one entry out of a counted directory (the personnel directory, the food directory), the
// way the whole suite does it, for options 2 and 3.
#include <string>
#include <vector>

#include "state.h"
#include "store/trap.h"

namespace nu {

struct CountedDirectory {
    // Record n of the open directory as its readers take it; pastEnd set for one the file lacks.
    bool (*readRecord)(ProgramState& s, const TrapScope& scope, int n, std::string& bytes, bool* pastEnd);
    // The header with its count written as a removal writes it, every other byte kept.
    std::string (*headerWithCount)(const std::string& header, int count);
};

enum class EntryRemoval {
    Removed,      // the directory no longer lists the entry; the files were deleted after
    ReadFailed,   // a record could not be read; the directory is as it was
    WriteFailed,  // the change could not be written; the directory is as it was
};

// With the directory open in the slot and `count` its record count: the last record moves into the
// gap at `chosen`, the count drops, and the change is saved at once, the disk dialogues naming the
// directory's scope; only then are `files` (DOS paths) deleted, the dialogues naming `filesScope`.
// Only records the directory counts are written, so the file never grows.
EntryRemoval RemoveEntry(ProgramState& s, const CountedDirectory& directory, const TrapScope& directoryScope,
                         int chosen, int count, const std::vector<std::string>& files,
                         const TrapScope& filesScope);

}  // namespace nu
