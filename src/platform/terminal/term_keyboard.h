#pragma once
// The keyboard of a real terminal: it picks the best key source the terminal offers (the kitty
// protocol, the Linux console, legacy sequences), waits for bytes and hands them to the decoder.
#include <deque>
#include <memory>
#include <string>

#include "platform/terminal/console_keys.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/key_log.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/kitty_keys.h"
#include "platform/terminal/terminal_identity.h"

namespace nu {

class Terminal;
class TextScreen;

class TermKeyboard : public Keyboard {
  public:
    TermKeyboard(Terminal& terminal, const TextScreen& screen);
    // With the console's ioctls given, for checks without a console.
    TermKeyboard(Terminal& terminal, const TextScreen& screen, ConsoleIo& console);
    ~TermKeyboard() override;
    TermKeyboard(const TermKeyboard&) = delete;
    TermKeyboard& operator=(const TermKeyboard&) = delete;

    // Picks the best source the terminal offers; call once the terminal is entered. Elsewhere than
    // on the console it asks the terminal and goes on at once: the answers are taken as they come,
    // between keys, so the first frame never waits for a terminal that is slow or never answers.
    void Start(const TerminalEnv& env = TerminalEnv::FromProcess());
    // Waits up to timeoutMs for the answers to the start-up questions, keeping keys typed meanwhile
    // for later; true when they are in.
    bool AwaitProbe(int timeoutMs);
    // Whether a kitty key without lock bits counts as both locks off from the first key on.
    bool TrustsLockBits() const { return trustsLockBits_; }
    KeySource Source() const { return decoder_.Source(); }

    KeyEvent Next() override;
    LockState Locks() override;

    // How long a lone Esc waits for the rest of a sequence (the EscapeWaitMs setting).
    void SetEscapeWait(int ms) { escWaitMs_ = ms; }
    // Every key from here on goes to `log` too, except while the keyboard is private.
    void SetLog(KeyLog* log) { log_ = log; }

    static constexpr int EscTimeoutMs = 50;
    static constexpr int ProbeTimeoutMs = 500;
    // Longest the hand-back of the terminal waits for answers still owed to the start-up questions.
    static constexpr int OwedAnswersCapMs = 1000;
    static constexpr int KittyFlags =
        kitty::Disambiguate | kitty::AlternateKeys | kitty::AllKeysAsEscapes | kitty::AssociatedText;

  private:
    // Reads what the terminal sent within timeoutMs (-1: no limit); false on timeout.
    bool ReadInput(int timeoutMs);
    // Takes an answer to the start-up questions; false for anything else.
    bool TakeReply(const Decoded& d);
    // The last answer is in: the kitty protocol where the terminal answered its query.
    void EndProbe();
    // How long bytes that have not made a key yet may wait for the rest.
    int RestWaitMs() const;
    // Before the terminal is handed back: the answers still owed to the start-up questions are
    // waited for (at most the round trip the first answer took, or until the cap after the
    // questions when none has come) and taken, a byte at a time so that what follows them stays.
    void SettleOwedAnswers();
    // The next item of the decoder, and the bytes it used up for it (with any it dropped before).
    Decoded NextItem(std::string& bytes);
    void LogOther(const std::string& bytes, const char* what);

    Terminal& term_;
    const TextScreen& screen_;
    std::unique_ptr<ConsoleIo> ownConsoleIo_;
    ConsoleKeys console_;
    KeyDecoder decoder_;
    struct EarlyKey {
        KeyEvent key;
        std::string bytes;
    };
    std::deque<EarlyKey> early_;  // keys typed while the terminal was being probed
    std::string fed_;             // the bytes the decoder holds, for the key log
    KeyLog* log_ = nullptr;
    bool onConsole_ = false;
    bool trustsLockBits_ = false;
    bool probing_ = false;  // the start-up questions are out, their last answer not yet in
    bool kittyAnswered_ = false;
    long probeDeadlineMs_ = 0;  // until then a reply split between reads waits for its rest
    long probeSentMs_ = 0;
    long roundTripMs_ = -1;  // from the questions to their first answer; -1 until one came
    TerminalEnv env_;
    TerminalAnswers answers_;
    int escWaitMs_ = EscTimeoutMs;
};

}  // namespace nu
