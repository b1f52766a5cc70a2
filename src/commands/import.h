#pragma once
// import days: a year of days as export days writes it, put back into a person's data file.
#include <string>
#include <vector>

#include "commands/command_kit.h"
#include "platform/clock.h"
#include "settings.h"

namespace nu {

int ImportCommand(Run& r, Files& files, const Settings& settings, Clock& clock,
                  const std::vector<std::string>& args);

}  // namespace nu
