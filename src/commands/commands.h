#pragma once
// The sub-commands that need no screen: check, export and init. They run with or without a
// terminal (standard input and output may be pipes).
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace nu {

// Exit statuses of every command.
inline constexpr int StatusGood = 0, StatusWrong = 1, StatusUsage = 2;

// The usage text of the program: the screen program, its two options and every command, one line each.
const char* UsageText();
bool IsCommandName(const std::string& word);
// args: the command's name and its arguments. cwd: the data set's directory (the program's current
// directory); settings come from its NUTRUTIL.INI. Returns the exit status.
int RunCommand(const std::vector<std::string>& args, const std::string& cwd, Clock& clock, std::ostream& out,
               std::ostream& err);

}  // namespace nu
