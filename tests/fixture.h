#pragma once
// The virtual platform: a scripted keyboard, a fixed clock, a recording process launcher and the
// real file system in a fresh temporary directory. A test builds one, queues keys, runs an
// operation and reads back the screen and the files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "faulty_files.h"
#include "state.h"

namespace nu::test {

// Thrown when an operation waits for a key the test did not queue: a test never hangs.
struct KeysExhausted {};

namespace key {
inline KeyEvent Char(char c) {
    KeyEvent k;
    k.ascii = static_cast<uint8_t>(c);
    return k;
}
// A key of the dedicated arrow pad (extended), with the default Num Lock on.
inline KeyEvent Pad(uint8_t scanCode) {
    KeyEvent k;
    k.scan = scanCode;
    k.extended = true;
    return k;
}
// A key of the numeric pad with Num Lock off.
inline KeyEvent NumPad(uint8_t scanCode) {
    KeyEvent k;
    k.scan = scanCode;
    k.numLock = false;
    return k;
}
inline KeyEvent Fn(uint8_t scanCode) {
    KeyEvent k;
    k.scan = scanCode;
    return k;
}
inline const KeyEvent Enter = [] {
    auto k = Char('\r');
    k.scan = scan::Enter;
    return k;
}();
inline const KeyEvent Esc = [] {
    auto k = Char('\x1b');
    k.scan = scan::Esc;
    return k;
}();
inline const KeyEvent Backspace = [] {
    auto k = Char('\b');
    k.scan = scan::Backspace;
    return k;
}();
inline const KeyEvent Tab = [] {
    auto k = Char('\t');
    k.scan = scan::Tab;
    return k;
}();
inline const KeyEvent CtrlC = [] {
    auto k = Char('\x03');
    k.ctrl = true;
    return k;
}();
inline const KeyEvent Up = Pad(scan::Up), Down = Pad(scan::Down), Left = Pad(scan::Left),
                      Right = Pad(scan::Right), PgUp = Pad(scan::PgUp), PgDn = Pad(scan::PgDn);
inline const KeyEvent F2 = Fn(scan::F2), F7 = Fn(scan::F7), F10 = Fn(scan::F10), F1 = Fn(scan::F1);
}  // namespace key

class ScriptedKeyboard : public Keyboard {
  public:
    KeyEvent Next() override {
        // What happens elsewhere while the program waits for key n (from 0), another copy's save say.
        if (auto it = beforeKey.find(taken); it != beforeKey.end()) {
            auto act = std::move(it->second);
            beforeKey.erase(it);
            act();
        }
        if (queue.empty()) throw KeysExhausted{};
        ++taken;
        privateAtNext.push_back(Private());
        KeyEvent k = queue.front();
        queue.pop_front();
        return k;
    }
    LockState Locks() override { return locks; }
    std::map<size_t, std::function<void()>> beforeKey;
    size_t taken = 0;
    std::deque<KeyEvent> queue;
    LockState locks;
    std::vector<bool> privateAtNext;  // whether the keyboard was private as each key was taken
};

class FixedClock : public Clock {
  public:
    Date Today() override { return today; }
    DateTime Now() override { return DateTime{today, hour, minute, second}; }
    Date today{3, 15, 1991};
    int hour = 18, minute = 30, second = 5;
};

class RecordingProcess : public Process {
  public:
    int Exec(const std::string& hostPath) override {
        calls.push_back(hostPath);
        return result;
    }
    std::vector<std::string> calls;
    int result = 0;  // 0: the exec "happened"; the caller then ends the run
};

// Under CI (CI set, as most CI services do, or NU_CI, as .ci/run sets it) a test that needs what this
// machine lacks (FUSE, a virtual machine) fails where it cannot run instead of skipping itself.
inline bool MustRunHere() {
    return std::getenv("CI") != nullptr || std::getenv("NU_CI") != nullptr;
}

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

using KeyItem = std::variant<std::string, KeyEvent>;

class Fixture {
  public:
    Fixture();
    explicit Fixture(Settings settings);

    // Queues keys: every character of a string is one key press.
    void keys(std::initializer_list<KeyItem> items) { keys(std::vector<KeyItem>(items)); }
    void keys(const std::vector<KeyItem>& items);
    // Files relative to the temporary directory (the program's current directory).
    void write(const std::string& relPath, const std::string& bytes);
    std::string read(const std::string& relPath) const;
    bool exists(const std::string& relPath) const;
    void mkdir(const std::string& relPath) const;
    std::filesystem::path host(const std::string& relPath) const { return dir.path() / relPath; }

    // Screen text and colours, rows and columns from 1.
    std::string text(int row, int col, int len) const { return screen.Text(row, col, len); }
    std::string row(int r) const;  // trailing blanks removed
    int fg(int r, int c) const { return screen.FgAt(r, c); }
    int bg(int r, int c) const { return screen.BgAt(r, c); }
    // Every row, for failure messages.
    std::string dump() const;

    // The user's own configuration folder ($XDG_CONFIG_HOME), inside dir; made only by a test
    // that puts a settings file of the user's there.
    static constexpr const char* UserConfig = "user-config";
    TempDir dir;
    Settings settings;
    TextScreen screen;
    ScriptedKeyboard keyboard;
    FixedClock clock;
    RecordingProcess process;
    FaultyFiles files;
    ProgramState state;
};

// Runs f and returns the ProgramExit it ended with; fails the test if it returned normally.
template <typename F>
ProgramExit ExpectExit(F&& f) {
    try {
        f();
    } catch (const ProgramExit& e) {
        return e;
    }
    ADD_FAILURE() << "the program did not end";
    return ProgramExit{-1, ""};
}

}  // namespace nu::test
