#pragma once
// Runs the whole program (start-up, main menu, one option) on the virtual platform, as a user who
// types a short script and then only declines and gives up until the main menu is back. Used to
// show that damaged files and failing disks never crash it, hang it, or change what was not asked.
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "shell/shell.h"
#include "state.h"

namespace nu::test {

// Keys that neither confirm nor change anything: Esc leaves the lists and gives up the disk
// dialogues, N answers every yes/no question with no.
class DecliningKeyboard : public Keyboard {
  public:
    static constexpr int MaxDeclines = 40;  // more than any dialogue chain needs: beyond it, a hang

    DecliningKeyboard(const TextScreen& screen, const std::vector<KeyItem>& script) : screen_(screen) {
        for (const auto& item : script) {
            if (const auto* text = std::get_if<std::string>(&item))
                for (char c : *text) script_.push_back(key::Char(c));
            else
                script_.push_back(std::get<KeyEvent>(item));
        }
    }
    void Attach(const ProgramState& s) { state_ = &s; }
    // Once the script is used up, a screen showing `text` is answered with `key` instead of a
    // decline: how a user who meant to finish a form finishes it after a dialogue came between.
    void FinishWith(std::string text, KeyEvent key) { finishers_.push_back({std::move(text), key}); }

    KeyEvent Next() override {
        // Rows joined without a break, so a message that wrapped at column 80 reads as one text.
        std::string shown;
        for (int r = 1; r <= TextScreen::Rows; ++r) shown += screen_.RowText(r);
        transcript += shown + "\n";
        // Once started up, MenuChoice is 0 only while the main menu waits for its choice.
        const bool atMenu = !startingUp && state_->menu.MenuChoice == 0;
        if (atMenu && started) {
            backAtMenu = true;
            unusedKeys = static_cast<int>(script_.size());
            return key::CtrlC;
        }
        if (atMenu) {
            // The first key of the script chooses the option; an empty script only starts the program.
            if (script_.empty()) {
                backAtMenu = true;
                return key::CtrlC;
            }
            started = true;
        }
        if (started && !script_.empty()) {
            KeyEvent k = script_.front();
            script_.pop_front();
            return k;
        }
        if (++declines > MaxDeclines) throw KeysExhausted{};
        for (const auto& [text, k] : finishers_)
            if (shown.find(text) != std::string::npos) return k;
        return declines % 2 ? key::Esc : key::Char('N');
    }
    LockState Locks() override { return {}; }

    std::string transcript;  // every screen the program waited on, one line each
    bool startingUp = true, started = false, backAtMenu = false;
    int declines = 0, unusedKeys = 0;

  private:
    const TextScreen& screen_;
    const ProgramState* state_ = nullptr;
    std::deque<KeyEvent> script_;
    std::vector<std::pair<std::string, KeyEvent>> finishers_;
};

struct RunResult {
    bool ended = false;  // through ProgramExit, not by running out of keys
    bool hung = false;
    ProgramExit exit;
    bool backAtMenu = false;
    int declines = 0;
    size_t pendingFaults = 0;  // injected faults the run never met
    std::string transcript;

    bool Saw(const std::string& text) const { return transcript.find(text) != std::string::npos; }
    // The program came back to its menu and was ended there by Ctrl-C.
    bool Completed() const { return ended && backAtMenu && exit.status == 0; }
    bool Fatal(int error) const {
        return ended && exit.status == 1 &&
               exit.message.find("File error " + std::to_string(error)) != std::string::npos;
    }
};

inline RunResult RunProgram(Fixture& f, const std::vector<KeyItem>& script,
                            const std::vector<std::pair<std::string, KeyEvent>>& finishers = {}) {
    DecliningKeyboard kb(f.screen, script);
    for (const auto& [text, k] : finishers) kb.FinishWith(text, k);
    ProgramState s(f.screen, kb, f.files, f.clock, f.process, f.settings);
    kb.Attach(s);
    RunResult r;
    try {
        StartUp(s);
        kb.startingUp = false;
        MainMenu(s);
    } catch (const ProgramExit& e) {
        r.ended = true;
        r.exit = e;
    } catch (const KeysExhausted&) {
        r.hung = true;
    }
    f.files.Close();
    r.pendingFaults = f.files.PendingFaults();
    f.files.ClearFaults();
    r.backAtMenu = kb.backAtMenu;
    r.declines = kb.declines;
    r.transcript = std::move(kb.transcript);
    return r;
}

// Every file and directory under root, by relative path: the bytes of a file, "<dir>" for a
// directory, the target of a link, "<special>" for anything else. Compared before and after a run to show
// what changed.
using Tree = std::map<std::string, std::string>;

inline Tree Snapshot(const std::filesystem::path& root) {
    Tree t;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        std::string rel = std::filesystem::relative(e.path(), root).string();
        if (e.is_symlink()) {
            t[rel] = "<link to " + std::filesystem::read_symlink(e.path()).string() + ">";
        } else if (e.is_directory()) {
            t[rel] = "<dir>";
        } else if (!e.is_regular_file()) {
            t[rel] = "<special>";  // never opened: a FIFO would block the reader
        } else {
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            t[rel] = ss.str();
        }
    }
    return t;
}

// The bytes at path, empty when there is no such file.
inline std::string At(const Tree& t, const std::string& path) {
    auto it = t.find(path);
    return it == t.end() ? std::string() : it->second;
}

// A copy kept before an option destroyed a file: the backup folder itself, or a new file in it
// named after a file of `before` plus a date and time, holding exactly that file's old bytes.
inline bool IsFaithfulBackup(const std::string& path, const Tree& before, const Tree& after,
                             const std::string& folder = "NUTRONA-BACKUP") {
    if (before.count(path)) return false;
    if (path == folder) return At(after, path) == "<dir>";
    if (path.rfind(folder + "/", 0) != 0) return false;
    const std::string name = path.substr(folder.size() + 1);
    // The log of which option kept each copy.
    if (name == "KEPT.LOG") return true;
    const size_t stamp = name.rfind('.');
    if (stamp == std::string::npos || name.size() - stamp != 18 || name[stamp + 11] != 'T') return false;
    const std::string original = name.substr(0, stamp);
    for (const auto& [p, bytes] : before) {
        const size_t slash = p.rfind('/');
        if ((slash == std::string::npos ? p : p.substr(slash + 1)) == original && bytes == At(after, path))
            return true;
    }
    return false;
}

// The paths whose contents differ (or that appeared or went away).
inline std::vector<std::string> Changed(const Tree& before, const Tree& after) {
    std::vector<std::string> out;
    for (const auto& [path, bytes] : before) {
        auto it = after.find(path);
        if (it == after.end() || it->second != bytes) out.push_back(path);
    }
    for (const auto& [path, bytes] : after)
        if (!before.count(path)) out.push_back(path);
    return out;
}

}  // namespace nu::test
