#pragma once
// report: a person's year as one self-contained HTML page (inline SVG and CSS, nothing from
// elsewhere, no script), or its charts alone as one SVG.
#include <string>
#include <vector>

#include "commands/command_kit.h"
#include "platform/clock.h"

namespace nu {

int ReportCommand(Run& r, Files& files, Clock& clock, const std::vector<std::string>& args);

}  // namespace nu
