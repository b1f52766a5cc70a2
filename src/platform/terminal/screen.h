#pragma once
// The DOS text console every screen of the program draws on: 80x25 cells of a CP437 byte and an
// attribute. Only the terminal renderer turns it into bytes for a real terminal.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace nu {

struct Cell {
    uint8_t ch = ' ';
    uint8_t fg = 7;  // 0-15
    uint8_t bg = 0;  // 0-7
    bool blink = false;
    bool operator==(const Cell&) const = default;
};

enum LineEndMode : bool { NoLineEnd = false, LineEnd = true };

class TextScreen {
  public:
    static constexpr int Rows = 25;
    static constexpr int Cols = 80;

    TextScreen();

    // Rows and columns count from 1, as everywhere in the program.
    void Locate(int row, int col);
    // Foreground 0-31 (16 added makes it blink), background 0-7.
    void Color(int fg, int bg);
    void Cls();
    void Print(std::string_view bytes, LineEndMode end = NoLineEnd);
    // Confines printing and scrolling to rows top..bottom; the cursor goes to the band's first row.
    void SetBand(int top, int bottom);
    void ResetBand();

    int Row() const { return row_; }
    // A column of 81 means the last print filled the row; the next character starts the next row.
    int Col() const { return col_; }
    int CurrentFg() const { return fg_; }
    int CurrentBg() const { return bg_; }
    int BandTop() const { return bandTop_; }
    int BandBottom() const { return bandBottom_; }

    const Cell& At(int row, int col) const { return cells_[Index(row, col)]; }
    // The characters of `len` cells from (row, col), as CP437 bytes.
    std::string Text(int row, int col, int len) const;
    std::string RowText(int row) const { return Text(row, 1, Cols); }
    // Foreground with the blink value added, as the program writes colours (27 = blinking 11).
    int FgAt(int row, int col) const { return At(row, col).fg + (At(row, col).blink ? 16 : 0); }
    int BgAt(int row, int col) const { return At(row, col).bg; }
    // Raises on every change, so a renderer can tell quickly that nothing needs sending.
    uint64_t Generation() const { return generation_; }

  private:
    static int Index(int row, int col) { return (row - 1) * Cols + (col - 1); }
    void Put(uint8_t ch);
    void NewLine();
    void ScrollBand();
    Cell Blank() const;

    std::array<Cell, Rows * Cols> cells_{};
    int row_ = 1, col_ = 1;
    int fg_ = 7, bg_ = 0;
    bool blink_ = false;
    int bandTop_ = 1, bandBottom_ = Rows;
    uint64_t generation_ = 0;
};

}  // namespace nu
