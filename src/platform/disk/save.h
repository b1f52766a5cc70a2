#pragma once
// The ways a file is changed, each under the directory's lock and in the order of writes of the
// folder's medium (medium.h): a file replaced, a new file made, a file removed; and the settling of
// a folder a cut or a kill left mid-change.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/disk/beneath.h"

namespace nu {

inline constexpr const char* ScratchPrefix = ".nutrona-";
// A short name, one directory slot on FAT, so no cut can leave half of it.
inline constexpr const char* IntentName = "NUTRONA.INT";
// The largest old file an intent record keeps; the program reads no larger file.
inline constexpr size_t MaxKeptBytes = 1 << 20;

// Replaces (or creates) name with `bytes`, which are on the disk when this returns true. The old
// file stays until the new one is whole and flushed. Every failure on the way is reported.
bool ReplaceAt(int dirFd, const std::string& name, const std::string& bytes, HostFailure& failure);
// The same, and once the new file is whole the regular files of the folder `gone` names are
// removed, under one intent record: a cut leaves the old file with all of them, or the new one,
// whose removals the next start finishes.
bool ReplaceRemovingAt(int dirFd, const std::string& name, const std::string& bytes,
                       const std::vector<std::string>& gone, HostFailure& failure);

// Writes `bytes` as a new file that gets a name only once it is whole and flushed: the first of
// `names` not yet taken, never replacing a name nor following a link standing under one. All names
// taken is EEXIST. Works without links, nameless files or /proc where the file system or the
// system has none.
bool CreateNewAt(int dirFd, const std::vector<std::string>& names, const std::string& bytes, mode_t mode,
                 std::string& chosen, HostFailure& failure);

// Removes name (a regular file only); its removal is on the disk when this returns true.
bool RemoveAt(int dirFd, const std::string& name, HostFailure& failure);

// The empty file that grows a FAT folder before a change (NUROOMnn.$$$): one directory slot, so no
// cut leaves part of its name; taken away again before the folder's lock is let go.
std::string RoomPlaceholder(unsigned n);
bool IsRoomPlaceholder(const std::string& name);

// Whether `name` is one of the program's own scratch names, ".nutrona-PID-N"; *pid gets PID.
bool IsScratchName(const std::string& name, long* pid = nullptr);

// Removes scratch files the program left in the directory when a copy was killed: only its own
// names, only those of no running copy (placeholders only empty, as the caller holds the lock),
// only single-named regular files, and on FAT only empty ones (a power cut may leave a scratch file on
// clusters the FAT counts as free, and freeing them again would make the kernel turn the disk read-only).
void SweepScratchAt(int dirFd);

// Finishes or undoes the change an intent record in the directory describes, telling the old file
// from the new one by their contents. The caller holds the lock.
void RecoverAt(int dirFd);

// The same where a record is there, taking the directory's lock for it (waiting up to waitMs for
// another copy); a folder another copy keeps locked is left to it.
void SettleAt(int dirFd, int waitMs);

}  // namespace nu
