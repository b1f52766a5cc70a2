#pragma once
// Writes the copies of old files that are kept before an option destroys them.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings.h"

namespace nu {

// The backup folder's name beside the configuration when NUTRUTIL.INI names none. On a FAT disk it
// is an 8.3 name, the one DOS finds a folder by; elsewhere the long one.
inline constexpr const char* BackupFolderName = "NUTRONA-BACKUP";
inline constexpr const char* FatBackupFolderName = "NUBACKUP";

// The host folder kept copies go to: NUTRUTIL.INI's BackupFolder, or the folder of the name above
// beside the configuration (configFile, a host path); empty when backups are off.
std::string BackupFolderFor(const Settings& settings, const std::string& configFile);
// Every folder copies may have been kept in: the one above first, then, where it is the default,
// its sibling of the other default name if one stands there (an earlier run kept copies on a FAT
// disk under the long name).
std::vector<std::string> BackupFoldersFor(const Settings& settings, const std::string& configFile);
// Every folder that holds or may come to hold kept copies, there or not, backups on or off:
// NUTRUTIL.INI's BackupFolder, and both default names beside the configuration.
std::vector<std::string> EveryBackupFolderFor(const Settings& settings, const std::string& configFile);

// Whether a folder stands at the host path (it holds no file bytes to keep).
bool IsFolder(const std::string& hostPath);

// A backup folder and where it may lie. A folder within `tree` (the folder of the settings file
// that names it) is reached from there without following a link and made where missing; one
// elsewhere is used only when it already is a backup folder of this program: a folder, not a link,
// owned by this user, that no one else may write, holding KEPT.LOG. An empty tree is the user's own
// choice: any folder, made where missing.
struct BackupPlace {
    std::string folder;
    std::string tree;
    // The folder's "." and ".." are settled as written, as the walk from the tree takes them, so
    // the copies are listed from where they were kept.
    BackupPlace(std::string f, std::string t = {});  // NOLINT: a folder alone is the user's own choice
};

// Why copies may not be kept in or taken from the place, or empty. A folder that is not there may
// be (it holds none), except where it could not be made either.
std::string BackupFolderRefusal(const BackupPlace& place);
// The backup folder of the settings (BackupFolderFor) with the tree it may be made in: the folder of
// the NUTRUTIL.INI that named it, or of the configuration for the default; none for the user's own.
BackupPlace BackupPlaceFor(const Settings& settings, const std::string& configFile);

// Grows the backup folder, where its medium must grow it by a cluster, for `copies` more copies and
// their notes (or, where the folder is yet to be made, the folder it goes in, for its name): before
// an option's first change, so no copy and no data file is behind a folder half grown.
void MakeRoomForCopies(const std::string& folder, int copies);

// Writes `bytes` as a new file called `name` (FILE.EXT.STAMP) in the place's folder, creating the
// folder and its missing parents where the place allows, and notes in the folder's log that `why`
// kept it. Never follows a link: a folder or file that is a link is refused, and no existing file
// is overwritten (a name already taken gets "-2", "-3" ... behind it). A kill or a cut never leaves
// part of a copy; it is on disk when this returns true; `storedAs` is the name it got: on FAT a
// short one (one directory slot, which no cut can split), with the long name in the log, written
// first. On false, `problem` says why.
// One file's copy to keep: its name (FILE.EXT.STAMP) and bytes.
struct BackupItem {
    std::string name;
    std::string_view bytes;
};
// Keeps the copies of several files as StoreBackup keeps one, all or none: where one cannot be
// noted or written, the copies kept before it are taken away again. `failed` gets the index of the
// item that could not be kept.
bool StoreBackups(const BackupPlace& place, const std::vector<BackupItem>& items, const std::string& why,
                  std::vector<std::string>& storedAs, std::string& problem, size_t* failed = nullptr);
// Takes the named copies out of the place's folder (regular files only) and their lines out of its
// log, under the folder's lock, in a folder no one else may change. `removed` gets those gone; on
// false `problem` says what could not be done (the copies before it are gone).
bool RemoveKeptCopies(const BackupPlace& place, const std::vector<std::string>& names,
                      std::vector<std::string>& removed, std::string& problem);
bool StoreBackup(const BackupPlace& place, const std::string& name, const std::string& why,
                 std::string_view bytes, std::string& storedAs, std::string& problem);

}  // namespace nu
