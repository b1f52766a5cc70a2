#pragma once
#include "platform/process.h"

namespace nu {

class Terminal;

// Starts another program in place of this one, handing it the terminal as it was found.
class RealProcess : public Process {
  public:
    explicit RealProcess(Terminal& terminal) : term_(terminal) {}
    // On failure the terminal is taken back and repainted in full at the next wait.
    int Exec(const std::string& hostPath) override;

  private:
    Terminal& term_;
};

}  // namespace nu
