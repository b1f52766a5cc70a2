#pragma once
// The key log for bug reports (NU_KEYLOG=FILE): one line for every key, with the bytes the terminal
// sent for it and the key event they gave. Keys typed while the keyboard is private are not
// written, not even as a count.
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/keyboard.h"

namespace nu {

class KeyLog {
  public:
    KeyLog() = default;
    ~KeyLog();
    KeyLog(const KeyLog&) = delete;
    KeyLog& operator=(const KeyLog&) = delete;

    // Opens `path` to append to, made (or reset to) readable by its owner alone; false with a
    // message when it cannot be opened. Only a regular file of one name is taken, never a name
    // of the suite's data files nor one inside `dataFolders`: appending there would damage data.
    bool Open(const std::string& path, std::string& error, const std::vector<std::string>& dataFolders = {});
    bool IsOpen() const { return fd_ >= 0; }

    // The bytes and the key they gave; `what` in place of a key for bytes that gave none.
    void Key(std::string_view bytes, const KeyEvent& key);
    void Other(std::string_view bytes, std::string_view what);

    // One line in words: "1b 5b 42 -> ascii=0 scan=0x50 extended num=1 caps=0".
    static std::string Line(std::string_view bytes, const KeyEvent& key);

  private:
    void Write(const std::string& line);

    int fd_ = -1;
    long startMs_ = 0;
};

}  // namespace nu
