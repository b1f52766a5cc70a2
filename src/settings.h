#pragma once
// What NUTRUTIL.INI sets for the run; read once at start and never changed after.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nu {

// A DOS folder that NUTRUTIL.INI maps on its own, apart from its drive ("A:\FOOD\ = ~/clinic").
struct FolderMapping {
    char drive = 'A';                // upper case
    std::vector<std::string> names;  // upper case, at least one: FOOD
    std::string host;
    bool operator==(const FolderMapping&) const = default;
};

// Where the suite's DOS paths lie on the host: a path within a mapped folder goes to that folder's
// directory (the deepest such folder wins), otherwise to its drive's, otherwise to the current one.
struct HostMapping {
    std::map<char, std::string> drives;  // 'A' -> host directory
    std::vector<FolderMapping> folders;
    HostMapping(std::map<char, std::string> d = {}) : drives(std::move(d)) {}  // NOLINT: drives alone
    bool operator==(const HostMapping&) const = default;
};

struct Settings {
    std::string DefaultMasterPassword = "MAGPIE                  ";  // 24 characters
    std::string DefaultPersonPassword = "WREN     ";                 // 9 characters
    HostMapping hostDirs;
    // Where old files are kept before an option destroys them; empty: NUTRONA-BACKUP beside the
    // configuration file (NUBACKUP on a FAT disk).
    std::string BackupFolder;
    bool BackupsOff = false;
    // The folder of the NUTRUTIL.INI that named BackupFolder: a backup folder is made only beneath
    // it, and one elsewhere is used only once it is already a backup folder of this program. Empty
    // for the default folder, which lies beside the configuration and so beneath its folder.
    std::string BackupFolderTree;
    // Named by the user's own settings file: any folder, made where it is missing.
    bool BackupFolderAnywhere = false;
    // How long a lone Esc waits for the rest of a sequence.
    int EscapeWaitMs = 50;
    bool operator==(const Settings&) const = default;
};

}  // namespace nu
