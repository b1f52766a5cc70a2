#pragma once
// Leaf header: the platform throws this too, so it needs nothing else of the program.
#include <string>

namespace nu {

// A NUTRUTIL.INI that cannot be used stops the screens and every command alike, before any data
// file is looked at: a fault in how the program was started, as a wrong argument is.
inline constexpr int StatusUnusableSettings = 2;

// Ends the run from anywhere: main catches it, restores the terminal and exits with `status`.
struct ProgramExit {
    int status = 0;
    std::string message;  // for standard error; empty for a plain end
};

}  // namespace nu
