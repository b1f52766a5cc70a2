#pragma once
// The screens reading and writing NU2-FIG.CNF, under the error trap.
#include <optional>
#include <string>

#include "files/config.h"
#include "state.h"
#include "store/trap.h"

namespace nu {

// The configuration file in the current directory, as the disk dialogues name it.
TrapScope ConfigScope(MissingFile missing);

void ReadConfig(ProgramState& s, MissingFile missing);

void OpenConfigFile(ProgramState& s, MissingFile missing);

// Writes records 1-7 from Config into the file open in the slot, atomically, and closes it. With
// asRead, refused (nothing written, Config read again from the file) when the file no longer holds
// those bytes: another copy changed it since the form or the list was filled.
void WriteConfig(ProgramState& s, MissingFile missing, const std::optional<std::string>& asRead);

// Writes records 1-7 from Config onto the disk now in the drive, where the look before found the
// configuration `found` holds (none: there was no file, and one is made with all seven records).
// DiskChanged, with nothing written, when the disk no longer holds what the look found.
enum class SaveOnto { Saved, DiskChanged, GaveUp };

SaveOnto WriteConfigOnto(ProgramState& s, const std::optional<std::string>& found);

// NU2-FIG.CNF as it is now, for a save that must not undo what another copy does meanwhile.
std::optional<std::string> ConfigNow(ProgramState& s);

void ApplyConfigDefaults(ProgramState& s);

}  // namespace nu
