#include "ops/remove_entry.h"

#include <algorithm>

#include "store/trap.h"

namespace nu {

EntryRemoval RemoveEntry(ProgramState& s, const CountedDirectory& directory, const TrapScope& directoryScope,
                         int chosen, int count, const std::vector<std::string>& files,
                         const TrapScope& filesScope) {
    if (chosen < 2 || chosen > count) return EntryRemoval::ReadFailed;
    // The last record, reserved bytes and all, fills the gap; the count drops only once it has.
    if (chosen != count) {
        std::string last;
        bool pastEnd = false;
        if (!directory.readRecord(s, directoryScope, count, last, &pastEnd) || pastEnd)
            return EntryRemoval::ReadFailed;
        if (!Trapped(s, directoryScope, [&] { return s.files.WriteRecord(chosen, last); }))
            return EntryRemoval::WriteFailed;
    }
    // The files of the directory's own folder go with its new bytes, under one record, so that a
    // cut between the two is finished by the next start; any other is deleted after.
    const std::vector<std::string> withDirectory = s.files.RemoveWithNextSync(files);
    std::string header;
    bool headerPastEnd = false;
    if (!directory.readRecord(s, directoryScope, 1, header, &headerPastEnd) || headerPastEnd)
        return EntryRemoval::ReadFailed;
    if (!Trapped(s, directoryScope,
                 [&] { return s.files.WriteRecord(1, directory.headerWithCount(header, count - 1)); }) ||
        !Trapped(s, directoryScope, [&] { return s.files.Sync(); }))
        return EntryRemoval::WriteFailed;

    // A file that stays missing is skipped: the entry has left the directory already.
    for (const std::string& file : files)
        if (std::find(withDirectory.begin(), withDirectory.end(), file) == withDirectory.end())
            Trapped(s, filesScope, [&] { return s.files.Delete(file); });
    return EntryRemoval::Removed;
}

}  // namespace nu
