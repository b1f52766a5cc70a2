#pragma once
// Runs a command on a fixture's directory as the program would, keeping what it printed.
#include <string>
#include <vector>

#include "commands/commands.h"
#include "fixture.h"

namespace nu::test {

struct CommandRun {
    int status = -1;
    std::string out, err;
};

inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The directory's name reads as <dir> in the output.
inline CommandRun RunIn(Fixture& f, const std::vector<std::string>& args) {
    TextOut out, err;
    CommandRun r;
    r.status = RunCommand(args, f.dir.path().string(), f.clock, out, err);
    r.out = ReplaceAll(out.text(), f.dir.path().string(), "<dir>");
    r.err = ReplaceAll(err.text(), f.dir.path().string(), "<dir>");
    return r;
}

// The lines of a CSV text, without their CR LF.
inline std::vector<std::string> CsvRows(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

}  // namespace nu::test
