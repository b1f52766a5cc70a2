#pragma once
// What NUTRUTIL.INI sets for the run; read once at start and never changed after.
#include <map>
#include <string>

namespace nu {

struct Settings {
    std::string DefaultMasterPassword = "MAGPIE                  ";  // 24 characters
    std::string DefaultPersonPassword = "WREN     ";                 // 9 characters
    std::map<char, std::string> drives;                              // 'A' -> host directory
    // Where old files are kept before an option destroys them; empty: NUTRONA-BACKUP beside the
    // configuration file.
    std::string BackupFolder;
    bool BackupsOff = false;
    // How long a lone Esc waits for the rest of a sequence.
    int EscapeWaitMs = 50;
};

}  // namespace nu
