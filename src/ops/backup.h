#pragma once
// The copies kept before an option destroys old files: each file under its own name and the
// date and time, in the backup folder of NUTRUTIL.INI.
#include <string>
#include <vector>

#include "platform/disk/backup_store.h"
#include "state.h"

namespace nu {

// The host folder the copies go to; empty when backups are off.
std::string BackupFolder(const ProgramState& s);
// That folder with the tree it may be made in (see BackupPlace).
BackupPlace BackupPlaceOf(const ProgramState& s);

// Finishes or undoes the keeping of a copy a cut broke off in the backup folder.
void SettleBackups(const ProgramState& s);

// Finishes or undoes what a cut or a kill broke off in every folder the configuration names (the
// people's and the food's, whose reads would do it only once an option opens them) and in the
// backup folder, so that nothing half done is left on a disk the start has been through; the
// scratch files and placeholders a cut left there are swept.
void SettleEveryFolder(ProgramState& s);

// Keeps a copy of each file of `dosPaths` that exists. True when the operation may go on. False
// once the screen has said which file could not be kept and the user has pressed a key: the
// caller then ends its operation with nothing changed.
// `kept`, when given, receives the DOS paths of the files a copy was kept of.
bool KeepBackups(ProgramState& s, const std::vector<std::string>& dosPaths,
                 std::vector<std::string>* kept = nullptr);

// After an option destroyed data: `what` it did, and the restore commands that bring back those
// of `changed` (DOS paths) a copy was kept of, for the menu to show.
void SayWhatWasDone(ProgramState& s, const std::string& what, const std::vector<std::string>& changed,
                    const std::vector<std::string>& kept);

}  // namespace nu
