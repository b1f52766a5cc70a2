#pragma once
// The sixteen text-mode colours by name; a foreground plus Blink blinks.
namespace nu::colour {

inline constexpr int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6, White = 7;
inline constexpr int Grey = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11, LightRed = 12,
                     LightMagenta = 13, Yellow = 14, BrightWhite = 15;
inline constexpr int Blink = 16;

}  // namespace nu::colour
