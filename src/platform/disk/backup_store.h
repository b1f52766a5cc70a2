#pragma once
// Writes the copies of old files that are kept before an option destroys them.
#include <string>
#include <string_view>

namespace nu {

// Whether a folder stands at the host path (it holds no file bytes to keep).
bool IsFolder(const std::string& hostPath);

// Writes `bytes` as a new file called `name` (FILE.EXT.STAMP) in the host folder `folder`, creating
// the folder and its missing parents, and notes in the folder's log that `why` kept it. Never
// follows a link: a folder or file that is a link is refused, and no existing file is overwritten
// (a name already taken gets "-2", "-3" ... behind it). A kill or a cut never leaves part of a
// copy; it is on disk when this returns true; `storedAs` is the name it got: on FAT a short one
// (one directory slot, which no cut can split), with the long name in the log, written first.
// On false, `problem` says why.
bool StoreBackup(const std::string& folder, const std::string& name, const std::string& why,
                 std::string_view bytes, std::string& storedAs, std::string& problem);

}  // namespace nu
