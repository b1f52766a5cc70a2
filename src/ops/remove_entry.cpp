#include "ops/remove_entry.h"

#include "files/trap.h"

namespace nu {

EntryRemoval RemoveEntry(ProgramState& s, const CountedDirectory& directory, int chosen, int count,
                         const std::vector<std::string>& files, const std::string& trapPath,
                         const std::string& trapName) {
    if (chosen < 2 || chosen > count) return EntryRemoval::ReadFailed;
    // The last record, reserved bytes and all, fills the gap; the count drops only once it has.
    if (chosen != count) {
        std::string last;
        bool pastEnd = false;
        if (!directory.readRecord(s, count, last, &pastEnd) || pastEnd) return EntryRemoval::ReadFailed;
        if (!Trapped(s, [&] { return s.files.WriteRecord(chosen, last); })) return EntryRemoval::WriteFailed;
    }
    std::string header;
    bool headerPastEnd = false;
    if (!directory.readRecord(s, 1, header, &headerPastEnd) || headerPastEnd) return EntryRemoval::ReadFailed;
    if (!Trapped(s, [&] { return s.files.WriteRecord(1, directory.headerWithCount(header, count - 1)); }) ||
        !Trapped(s, [&] { return s.files.Sync(); }))
        return EntryRemoval::WriteFailed;

    // A file that stays missing is skipped: the entry has left the directory already.
    s.trap.DataPath = trapPath;
    s.trap.DataFileName = trapName;
    for (const std::string& file : files) Trapped(s, [&] { return s.files.Delete(file); });
    return EntryRemoval::Removed;
}

}  // namespace nu
