#pragma once
// A headless platform for the fuzz targets: no keys (a wait ends the run of one input), a fixed
// date, and the real file system in a scratch directory that each input's files are written to.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "state.h"

namespace nu::fuzz {

struct NoMoreKeys {};

struct NoKeys : Keyboard {
    KeyEvent Next() override { throw NoMoreKeys{}; }
    LockState Locks() override { return {}; }
};

struct FixedDate : Clock {
    Date Today() override { return {3, 15, 1991}; }
};

struct NoExec : Process {
    int Exec(const std::string&) override { return 1; }
};

class Platform {
  public:
    Platform()
        : dir_(std::filesystem::temp_directory_path() / ("nutrona-fuzz-" + std::to_string(::getpid()))),
          files(settings.hostDirs, (std::filesystem::create_directories(dir_), dir_.string())),
          state(screen, keys, files, clock, process, settings) {}
    ~Platform() {
        files.Close();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void Write(const std::string& rel, const uint8_t* data, size_t size) {
        auto p = dir_ / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string Read(const std::string& rel) const {
        std::ifstream in(dir_ / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A fresh state for every input, over the same directory.
    void Reset() {
        files.Close();
        state.Reset();
        screen = TextScreen{};
    }

  private:
    std::filesystem::path dir_;

  public:
    Settings settings;
    TextScreen screen;
    NoKeys keys;
    FixedDate clock;
    NoExec process;
    Files files;
    ProgramState state;
};

}  // namespace nu::fuzz
