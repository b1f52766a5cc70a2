#pragma once
// The sub-commands that need no screen: check, export and init. They run with or without a
// terminal (standard input and output may be pipes).
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace nu {

// Exit statuses of every command.
inline constexpr int StatusGood = 0, StatusWrong = 1, StatusUsage = 2;

// Where a command writes: a file descriptor for the program, a string for tests. Not an iostream,
// so the program maps none of the stream library's locale machinery.
class TextOut {
  public:
    TextOut() = default;  // keeps everything in text()
    explicit TextOut(int fd) : fd_(fd) {}
    ~TextOut() { Flush(); }
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    TextOut& operator<<(std::string_view s);
    // False once the descriptor has refused anything.
    bool Flush();
    const std::string& text() const { return text_; }
    // What the descriptor said when it refused (0: a write that wrote nothing).
    int error() const { return errno_; }
    // Whether the descriptor is a terminal (a string never is).
    bool Terminal() const;

  private:
    int fd_ = -1;
    bool failed_ = false;
    int errno_ = 0;
    std::string text_;
};

// The usage text of the program: the screen program, its two options and every command, one line each.
const char* UsageText();
bool IsCommandName(const std::string& word);
// --help or -h.
bool IsHelpOption(const std::string& word);
// Writes the usage text or the version line to out; a refused write (a full device) is said on
// err. Returns the exit status.
int PrintHelp(TextOut& out, TextOut& err);
int PrintVersion(TextOut& out, TextOut& err);
// args: the command's name and its arguments. cwd: the data set's directory (the program's current
// directory); settings come from its NUTRUTIL.INI. Returns the exit status.
int RunCommand(const std::vector<std::string>& args, const std::string& cwd, Clock& clock, TextOut& out,
               TextOut& err);

}  // namespace nu
