#pragma once
// The real terminal: raw mode, the alternate screen, and a renderer that sends only what changed on
// the text screen since the last wait for a key.
#include <termios.h>

#include <array>
#include <bitset>
#include <functional>
#include <string>
#include <string_view>

#include "platform/terminal/screen.h"
#include "platform/terminal/terminfo.h"

namespace nu {

// The SGR sequence that selects a cell's colours: DOS colour numbers become ANSI ones (DOS counts
// blue as 1, ANSI red), 8-15 become the bright colours, blink is SGR 5.
std::string SgrFor(const Cell& cell);

// Turns the text screen into terminal output. It remembers what the terminal shows, so a frame
// holds only the cells that changed, the colour changes they need and the cursor. On a terminal
// that erases in the current background colour, runs of blanks go out as erase sequences.
class Renderer {
  public:
    // Bytes that bring the terminal from the last frame to `screen`. A frame that is not `settled`
    // (one sent before work, while the screen is still being drawn) leaves blanks the terminal
    // shows already, in its own colours, to the next settled one: each cell is painted once.
    std::string Frame(const TextScreen& screen, bool settled = true);
    // The next frame repaints everything (after a resize, or when something else drew on the terminal).
    void Invalidate();
    void UseErase(EraseCaps caps) {
        erase_ = caps;
        Invalidate();
    }

  private:
    // The shortest way from where the cursor is: a cursor position, a move right, CR LF, or the
    // cells in between written again when they are shown already in the current colours.
    std::string MoveTo(const TextScreen& screen, int row, int col) const;
    // The SGR change from the current colours: only what differs, all of it when that is unknown.
    std::string SgrTo(const Cell& cell) const;
    // Sends a run of blanks from `col` as one erase when that is shorter; false when it is not.
    bool EraseRun(const TextScreen& screen, int row, int col, int& next, std::string& out);
    void ClearAll(std::string& out);
    void PaintRow(const TextScreen& screen, int row, bool settled, std::string& out);
    void PaintCell(const TextScreen& screen, int row, int col, std::string& out);
    void PlaceCursor(const TextScreen& screen, std::string& out);

    EraseCaps erase_{};
    std::array<Cell, TextScreen::Rows * TextScreen::Cols> shown_{};
    // Cells cleared in the terminal's default colours and not painted since (terminals without bce).
    std::bitset<TextScreen::Rows * TextScreen::Cols> unpainted_;
    bool valid_ = false;
    uint64_t generation_ = 0;
    int row_ = 0, col_ = 0;  // where the terminal's cursor is; 0 when not known
    Cell attr_{};
    bool attrKnown_ = false;
    int cursorShown_ = -1;  // -1 not known
};

class Terminal {
  public:
    Terminal(int inFd, int outFd);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Takes the terminal: raw mode, alternate screen, no autowrap, and the signal handlers that
    // turn the ending signals into an orderly exit. Throws std::runtime_error when the terminal refuses raw
    // mode.
    void Enter();
    // Gives the terminal back as it was, and the signals their default actions. Safe to call at any
    // time, more than once.
    void Leave() noexcept;
    bool Active() const { return active_; }

    // Sends what changed on the screen; while the terminal is smaller than the screen it shows a
    // notice instead and nothing of the screen. See Renderer::Frame for `settled`.
    void Flush(const TextScreen& screen, bool settled = true);
    // Flush for the moments before work that may block. It never throws: a terminal lost here is
    // reported by the next Flush, at the next key wait, not in the middle of writing a file.
    void Show(const TextScreen& screen) noexcept;
    bool TooSmall() const { return tooSmall_; }
    void Invalidate() {
        renderer_.Invalidate();
        noticeShown_ = false;
    }

    int InputFd() const { return in_; }
    // Readable when a signal arrived; the handlers do nothing but write to it.
    int SignalFd() const;
    // Acts on the signals that arrived: a resize repaints, a stop request suspends with the terminal
    // given back, the ending signals throw ProgramExit with status 128 + signal.
    void ServiceSignals();

    // Sends bytes; throws ProgramExit when the terminal has gone away.
    void Write(std::string_view bytes);

    // Run first by every Leave, while the terminal is still raw: the keyboard takes there what the
    // terminal still owes it, so it never reaches whoever reads the terminal next.
    void BeforeLeave(std::function<void()> settle) { beforeLeave_ = std::move(settle); }

    // Keyboard modes the terminal is put in on every Enter and taken out of on Leave.
    void UseKittyFlags(int flags);
    void UseKeypadApplicationMode(bool on);
    void UseErase(EraseCaps caps) { renderer_.UseErase(caps); }

  private:
    void ReadSize();
    void ApplyRawMode();
    std::string EnterSequence() const;
    bool WriteAll(std::string_view bytes) noexcept;

    int in_, out_;
    termios saved_{};
    bool savedValid_ = false;
    bool active_ = false;
    bool handlersInstalled_ = false;
    int kittyFlags_ = 0;
    bool kittyPushed_ = false;
    bool keypadApp_ = false;
    int rows_ = TextScreen::Rows, cols_ = TextScreen::Cols;
    bool tooSmall_ = false;
    bool noticeShown_ = false;
    bool lost_ = false;
    Renderer renderer_;
    std::function<void()> beforeLeave_;
};

}  // namespace nu
