#pragma once
// backups: the copies kept before a change; restore: one of them put back under its own name.
#include <string>
#include <vector>

#include "commands/command_kit.h"
#include "platform/clock.h"
#include "settings.h"

namespace nu {

int BackupsCommand(Run& r, Files& files, const Settings& settings, Clock& clock,
                   const std::vector<std::string>& args);
int RestoreCommand(Run& r, Files& files, const Settings& settings, Clock& clock,
                   const std::vector<std::string>& args);

}  // namespace nu
