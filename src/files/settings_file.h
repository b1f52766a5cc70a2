#pragma once
// The optional settings file NUTRUTIL.INI of the current directory: `key = value` lines, `#`
// comments, blank lines. See docs/settings.md.
#include <string>
#include <string_view>

#include "settings.h"

namespace nu {

inline constexpr const char* SettingsFileName = "NUTRUTIL.INI";
// A few lines of settings; anything larger is no settings file of this program.
inline constexpr size_t MaxSettingsFileBytes = 16 * 1024;

// Applies the settings in `text` to `out`. On the first bad line returns false with a message that
// names the file and the line; the message never holds a password.
bool ParseSettings(std::string_view text, const std::string& fileName, const std::string& dir, Settings& out,
                   std::string& error);

// Reads the settings file of `dir` when there is one (its name matched without regard to case, an
// exact spelling first). A link, a special file or a file above the limit is refused by name.
bool LoadSettings(const std::string& dir, Settings& out, std::string& error);

// The user's own settings file: NUTRUTIL.INI in nutrona-util/ of $XDG_CONFIG_HOME (~/.config where
// that is unset). It may set BackupFolder alone, to any folder, made where it is missing; a data
// folder's NUTRUTIL.INI that sets BackupFolder too wins. Empty where no home directory is known.
inline constexpr const char* UserSettingsFolder = "nutrona-util";
std::string UserSettingsFile();
// Applies the file at `path` when there is one; an error names the file and the line.
bool LoadUserSettings(const std::string& path, Settings& out, std::string& error);

}  // namespace nu
