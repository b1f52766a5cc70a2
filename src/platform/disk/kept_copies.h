#pragma once
// The copies kept in the backup folder, read back: which there are, which option kept each, and
// the bytes of one. Nothing here writes a copy (backup_store does) or touches a data file.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/disk/kept_log.h"

namespace nu {

// Every regular file of the folder named as a kept copy, newest first (by stamp, then name). A
// folder that is not there holds none. False with `problem` when the folder cannot be read or is
// no folder (a link included). A name that has a copy's shape but is none, and a line of the log
// that says nothing usable, go into `passedOver` (where given) in words.
bool ListKeptCopies(const std::string& folder, std::vector<KeptCopy>& out, std::string& problem,
                    std::vector<std::string>* passedOver = nullptr);
// Adds a line (ending in a newline) to the log of a folder the caller has open and locked, on the
// disk when this returns true; on false errno says why and no part of the line is left, nor a log
// this call made. A log the line would take past KeptLogLimit is first written anew without the
// lines of copies that are gone; EFBIG when it is still too full.
bool AppendKeptLine(int dirFd, const std::string& line);
// Writes the log of a folder the caller has open and locked anew without the lines of copies that
// are gone (a log that loses none is left as it is); on false errno says why.
bool DropGoneKeptLines(int dirFd);
// For a copy on FAT: a short name not yet used in the folder or its log (NU + six base-36 digits,
// the file's own extension), and the long name to note for it, made unique among those noted with
// "-2", "-3" ... The caller holds the folder's lock.
bool ShortCopyName(int dirFd, const std::string& longName, std::string& shortName, std::string& noted);
// Finishes or undoes a change a cut broke off in the folder, if one is recorded there.
void SettleFolder(const std::string& folder);
// The bytes of a copy, read only when a regular file stands there, bounded.
bool ReadKeptCopy(const std::string& folder, const std::string& name, size_t limit, std::string& bytes,
                  std::string& problem);

}  // namespace nu

namespace nu {

// Gives the file at `target` the owner, group and mode of the file at `model` (both host paths;
// neither is followed if a link). The owner only where the program may give it (as root).
bool TakeOwnerAndModeOf(const std::string& model, const std::string& target, std::string& problem);

}  // namespace nu
