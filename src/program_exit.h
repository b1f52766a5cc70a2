#pragma once
// Leaf header: the platform throws this too, so it needs nothing else of the program.
#include <string>

namespace nu {

// Ends the run from anywhere: main catches it, restores the terminal and exits with `status`.
struct ProgramExit {
    int status = 0;
    std::string message;  // for standard error; empty for a plain end
};

}  // namespace nu
