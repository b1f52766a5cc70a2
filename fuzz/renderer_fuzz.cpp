// Any bytes and colours printed on the text screen: the frames sent to the terminal hold no control
// byte but the escape sequences the renderer makes itself (cursor, colours, modes), and no C1
// control, so a name in a data file cannot move the cursor, retitle the window or set the clipboard.
#include <cstdlib>
#include <string>

#include "platform/terminal/screen.h"
#include "platform/terminal/terminal.h"

namespace {

void CheckFrame(const std::string& out) {
    for (size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c == 0x1b) {
            // CSI: parameters, intermediates, one final byte; nothing else is sent.
            if (i + 1 >= out.size() || out[i + 1] != '[') std::abort();
            size_t j = i + 2;
            while (j < out.size() && static_cast<unsigned char>(out[j]) >= 0x20 &&
                   static_cast<unsigned char>(out[j]) <= 0x3f)
                ++j;
            if (j >= out.size() || static_cast<unsigned char>(out[j]) < 0x40 ||
                static_cast<unsigned char>(out[j]) > 0x7e)
                std::abort();
            i = j;
        } else if (c < 0x20 || c == 0x7f) {
            if (c != '\r' && c != '\n') std::abort();
        } else if (c == 0xc2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) < 0xa0) {
            std::abort();  // U+0080 to U+009F
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nu::TextScreen screen;
    nu::Renderer renderer;
    // Each kind of terminal: with and without colour erase, with either erase sequence or both.
    renderer.UseErase({size % 2 == 1, size % 3 != 0, size % 5 != 0});
    size_t i = 0;
    // Commands of three bytes: row, column and colour, then a run of text up to a 0xFF byte.
    while (i + 3 <= size) {
        screen.Locate(data[i] % 25 + 1, data[i + 1] % 80 + 1);
        screen.Color(data[i + 2] % 32, (data[i + 2] >> 5) % 8);
        i += 3;
        size_t end = i;
        while (end < size && data[end] != 0xff) ++end;
        screen.Print(std::string_view(reinterpret_cast<const char*>(data + i), end - i),
                     (end - i) % 2 ? nu::LineEnd : nu::NoLineEnd);
        i = end + 1;
        CheckFrame(renderer.Frame(screen));
    }
    return 0;
}
