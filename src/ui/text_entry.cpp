#include "ui/text_entry.h"

#include "platform/cp437.h"
#include "ui/waits.h"

namespace nu {

namespace {

constexpr int BackspaceCode = 8;
constexpr int EnterCode = 13;
constexpr int EscCode = 27;

}  // namespace

void EnterText(ProgramState& s, std::string& text, const TextEntrySettings& entry,
               const std::string& exitKeys, LetterCase letters) {
    const bool numeric = entry.EntryNumericOnly;
    const int maxLength = entry.EntryMaxLength;
    int typed = 0;  // Backspace takes back only what this call typed
    for (;;) {
        // A hot key ends the entry; it is looked at before waiting as well, so one pressed before
        // the call does not wait for another key.
        if (s.keys.HotKeyCode != HotKey::None) return;
        std::string key = PollKey(s);
        if (s.keys.HotKeyCode != HotKey::None) return;
        if (key.empty()) continue;

        const bool extended = key.size() > 1;
        int code = extended ? 0 : static_cast<unsigned char>(key[0]);
        if (code == EnterCode) return;
        if (letters == LetterCase::Upper && code > 0) code = Cp437Upper(static_cast<uint8_t>(code));
        if (numeric && !extended && exitKeys.find(static_cast<char>(code)) != std::string::npos) {
            text = std::string(1, static_cast<char>(code));
            return;
        }
        if (code == EscCode) {
            text = std::string(1, static_cast<char>(EscCode));
            return;
        }
        if (code < 32 && code != BackspaceCode) continue;
        if (numeric && code != BackspaceCode && (code < 45 || code > 57 || code == 47)) continue;
        if (typed == maxLength && code != BackspaceCode && (entry.EntryStopWhenFull || numeric)) return;
        if (code == BackspaceCode) {
            if (typed == 0) continue;
            EraseLastEcho(s.screen);
            --typed;
            text.pop_back();
            continue;
        }
        const char c = static_cast<char>(code);
        s.screen.Print(std::string(1, c));
        ++typed;
        text += c;
    }
}

}  // namespace nu
