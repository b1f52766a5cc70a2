#pragma once
// The medium a folder lives on, chosen once per folder, and with it the order of writes every
// change there takes. An ordered file system (ext4, xfs, btrfs, tmpfs, a network share) lands a
// file's flush before the rename that names it: there a new file is made beside the old one and
// swapped in. An unordered one (the kernel's vfat, msdos, exfat and ntfs3; anything through FUSE,
// whose daemon writes as it likes) may land one flush's sectors in any order and has no links:
// there no name is moved, every file is made under its own name at once, and an intent record
// beside it lets the next start finish or undo what a cut broke off. The writers call the medium
// and never ask which one it is.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/disk/beneath.h"
#include "platform/disk/intent.h"

namespace nu {

class Medium {
  public:
    virtual ~Medium() = default;
    // "ordered", "unordered" or "unordered, FUSE": for tests and messages.
    virtual const char* Name() const = 0;
    // Whether files there have owners and modes of their own (FAT's are the mount's).
    virtual bool HasOwners() const = 0;

    // Replaces (or makes) `name` with `bytes`; `was` is what stood there (st_mode 0 where nothing),
    // `mode` the new file's; then removes the files `gone` names, under one intent record with the
    // replace. The caller holds the lock and has settled the folder.
    virtual bool Replace(int dirFd, const std::string& name, const struct stat& was, mode_t mode,
                         const std::string& bytes, const std::vector<std::string>& gone,
                         HostFailure& failure) const = 0;
    // A new file under the first of `names` not yet taken, named only once whole.
    virtual bool Create(int dirFd, const std::vector<std::string>& names, const std::string& bytes,
                        mode_t mode, std::string& chosen, HostFailure& failure) const = 0;
    // Takes a regular file away, on the disk when this returns true.
    virtual bool Remove(int dirFd, const std::string& name, bool goneIsDone, HostFailure& failure) const = 0;
    // Adds `text` (a line with its newline) to the log `file`, on the disk when this returns true;
    // on false errno says why and no part of the line is left.
    virtual bool AppendLine(int dirFd, const char* file, const std::string& text, size_t limit) const = 0;
    // The name a kept copy of `longName` gets in the folder, and the long name the log notes for it
    // (empty where the copy bears its long name itself). The caller holds the folder's lock.
    virtual bool NameKeptCopy(int dirFd, const std::string& longName, std::string& name,
                              std::string& noted) const = 0;
    // Flushes a folder just made (`made`, open) so its entry outlasts a cut, in its parent `up`.
    virtual bool FlushNewFolder(int up, int made) const = 0;
    // Whether a new folder's handle is needed by FlushNewFolder.
    virtual bool WantsNewFolderOpen() const = 0;

    // Makes room in the folder for `slots` more directory entries before a change begins, so that
    // where the folder must grow by a cluster it grows while nothing of the user's is at stake.
    virtual void MakeRoom(int dirFd, int slots) const = 0;
    // The directory slots a new name takes.
    virtual int SlotsOf(const std::string& name) const = 0;

    // Puts the old file of a record back where a cut left neither the old one nor the new one.
    virtual bool PutBackOld(int dirFd, const Intent& in, bool exists, const struct stat& st,
                            HostFailure& failure) const = 0;

    // Writes the intent record for a change about to begin; never over one still there.
    virtual bool WriteIntent(int dirFd, const Intent& in, HostFailure& failure) const = 0;
    // Takes the record away once the change is whole or undone.
    bool DropIntent(int dirFd, HostFailure& failure) const;
    // Rewrites the file in place with its old bytes kept in the intent record until it is whole.
    bool ReplaceInPlace(int dirFd, const std::string& name, const struct stat& was, const std::string& bytes,
                        const std::vector<std::string>& gone, HostFailure& failure) const;
    // Whole or undone either way once a change under the record ends: when done, the files `gone`
    // names are removed before the record goes; one that cannot be is a failure, and keeps the
    // record for the next start to finish.
    bool Conclude(int dirFd, bool done, HostFailure& failure,
                  const std::vector<std::string>& gone = {}) const;
    // Removes the regular files of the folder `gone` names that are still there; false where one
    // could not be.
    bool RemoveGone(int dirFd, const std::vector<std::string>& gone, HostFailure& failure) const;
};

// The medium under dirFd: the unordered one where fstatfs cannot tell.
const Medium& MediumOf(int dirFd);
// The medium of a file system type (statfs's f_type).
const Medium& MediumOfType(long fsType);

}  // namespace nu
