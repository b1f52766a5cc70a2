#pragma once
// The optional settings file NUTRUTIL.INI of the current directory: `key = value` lines, `#`
// comments, blank lines. See docs/settings.md.
#include <string>
#include <string_view>

#include "state.h"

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

}  // namespace nu
