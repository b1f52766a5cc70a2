#pragma once
// A real terminal for end-to-end tests: the program runs in a pseudo-terminal of 80x25 and every
// byte it writes goes through libvterm, so a test reads back what a user would see (text, DOS
// colours, blink, cursor) and sends keys as a terminal sends them.
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace nu::e2e {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// Keys by name; the terminal engine turns them into the bytes its current modes call for
// ("\x1b[A" for Up in normal cursor mode, "\x1bOQ" for F2, "\x1b[21~" for F10, ...).
enum class Key { Up, Down, Left, Right, PgUp, PgDn, Home, End, F1, F2, F7, F10, Enter, Esc, Backspace, Tab };

enum class Mod : unsigned { None = 0, Shift = 1, Alt = 2, Ctrl = 4 };

struct ExitStatus {
    bool exited = false;  // normal exit with `code`
    int code = -1;
    bool signaled = false;  // killed by `signal`
    int signal = 0;
};

struct StartOptions {
    std::vector<std::string> args;
    std::string term = "xterm-256color";
    // Answer the kitty keyboard query ("CSI ? u") as a terminal that speaks the protocol does, and
    // encode keys by its rules while the program has flags pushed.
    bool answerKitty = false;
    int rows = 25, cols = 80;
    // Answer XTVERSION ("CSI > q") with this name and version, as "kitty(0.26.5)"; empty: no answer.
    std::string version{};
    // More of the environment, as "KITTY_WINDOW_ID=1".
    std::vector<std::string> env{};
    // False: the switch to the alternate screen is ignored, as GNU screen does with "altscreen off".
    bool altScreen = true;
    // Hold the terminal's answers to the program's questions until ReleaseAnswers(), as a slow line
    // or a terminal that never answers does.
    bool holdAnswers = false;
};

class PtyTerminal {
  public:
    PtyTerminal();
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // The program's current directory, fresh and empty for every terminal.
    const std::filesystem::path& Dir() const { return dir_; }
    void WriteFile(const std::string& relPath, const std::string& bytes) const;
    std::string ReadFile(const std::string& relPath) const;
    bool Exists(const std::string& relPath) const;

    // Starts `binary` in the pty. The pty starts in cooked mode; its termios is kept for TermiosBack.
    void Start(const std::string& binary, const StartOptions& options = {});
    void Start(const StartOptions& options = {});  // the program under test
    pid_t Pid() const { return pid_; }
    bool Running();

    // Screen read-back; rows and columns count from 1.
    std::string Text(int row, int col, int len) const;  // UTF-8
    std::string Row(int row) const;                     // trailing blanks removed
    int Fg(int row, int col) const;                     // DOS colour 0-15
    int Bg(int row, int col) const;  // DOS colour 0-7 (or 0-15 if the terminal shows bright)
    bool Blink(int row, int col) const;
    // The colour as the program writes it: foreground + 16 when blinking.
    int FgBlink(int row, int col) const { return Fg(row, col) + (Blink(row, col) ? 16 : 0); }
    int CursorRow() const { return cursorRow_; }
    int CursorCol() const { return cursorCol_; }
    bool CursorVisible() const { return cursorVisible_; }
    bool AltScreen() const { return altScreen_; }
    std::string Dump() const;

    // Reads the program's output until `done` holds or the deadline passes; no fixed sleeps.
    bool WaitFor(const std::function<bool()>& done, Millis deadline = 5000ms);
    bool WaitForText(int row, int col, const std::string& text, Millis deadline = 5000ms);
    bool WaitForRowContaining(int row, const std::string& text, Millis deadline = 5000ms);
    // Reads until nothing has arrived for `quiet`: the end of a burst the program writes at once.
    void WaitQuiet(Millis quiet = 60ms, Millis deadline = 5000ms);
    bool WaitExit(ExitStatus& status, Millis deadline = 5000ms);

    // Keys as a terminal sends them.
    void Send(Key key, Mod mod = Mod::None);
    void Type(const std::string& text);  // printable characters, one key each
    void Ctrl(char letter);              // Ctrl+letter: Ctrl('c') sends 0x03
    void SendRaw(const std::string& bytes);
    // The lock state a kitty terminal reports with its keys; a PC starts with Num Lock on.
    void SetLocks(bool numLock, bool capsLock) { numLock_ = numLock, capsLock_ = capsLock; }
    // The bytes the last Send/Type/Ctrl wrote to the program (to check the encoding itself).
    const std::string& LastSent() const { return lastSent_; }

    void Signal(int sig) const;
    // The terminal goes away under the program (a closed window, a dropped line): the pty's master
    // side and the harness's own hold on the slave are closed. Screen read-back stays as it was.
    void Hangup();
    // Resizes the terminal as a window manager does: the engine, then the pty (SIGWINCH follows).
    void Resize(int rows, int cols);

    // termios of the pty now, and whether it equals what it was before the program started.
    termios TermiosNow() const;
    bool TermiosBack() const;

    // Output accounting for the benchmarks.
    uint64_t BytesReceived() const { return received_; }
    // Every byte the program wrote, in order: what went out on the way, not only what stayed.
    const std::string& Transcript() const { return transcript_; }
    std::chrono::steady_clock::time_point StartTime() const { return started_; }
    int KittyFlags() const { return kittyStack_.empty() ? 0 : kittyStack_.back(); }
    int KittyQueries() const { return kittyQueries_; }
    // Sends the answers held back so far (StartOptions::holdAnswers) and holds no more.
    void ReleaseAnswers();
    size_t KittyDepth() const { return kittyStack_.size(); }

    // Called by the engine.
    void OnOutput(const char* bytes, size_t len);
    int OnProp(int prop, bool boolValue);
    int OnMoveCursor(int row, int col, bool visible);

  private:
    bool Pump(Millis timeout);  // true when bytes arrived
    void Feed(const char* bytes, size_t len);
    void ScanKitty(const char* bytes, size_t len);
    void KittySequence(char leader, const std::string& params);
    void SendBytes(const std::string& bytes);
    void Answer(const std::string& bytes);  // a reply of the terminal, not a key
    std::string KittyEncode(Key key, Mod mod) const;

    std::filesystem::path dir_;
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    ExitStatus status_;
    termios before_{};
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_ = 25, cols_ = 80;
    int cursorRow_ = 1, cursorCol_ = 1;
    bool cursorVisible_ = true, altScreen_ = false;
    bool answerKitty_ = false;
    bool holdAnswers_ = false;
    std::string heldAnswers_;
    std::string version_;
    bool numLock_ = true, capsLock_ = false;
    std::vector<int> kittyStack_;
    int kittyQueries_ = 0;
    std::string csi_;  // a CSI sequence being read, for the kitty scan
    uint64_t received_ = 0;
    std::string transcript_;
    std::string lastSent_;
    bool capturingSent_ = false;
    std::chrono::steady_clock::time_point started_;
};

// Runs a program without a terminal: standard input from /dev/null, output captured.
struct PlainRun {
    ExitStatus status;
    std::string out, err;
};
// addressSpace, when not 0, is the child's RLIMIT_AS in bytes: every mapping it makes counts.
PlainRun RunWithoutTerminal(const std::string& binary, const std::vector<std::string>& args,
                            const std::filesystem::path& dir, Millis deadline = 5000ms,
                            size_t addressSpace = 0);

}  // namespace nu::e2e
