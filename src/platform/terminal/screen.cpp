/*
 * Keeps the cells, cursor, colours and scrolling band of the text console. Printing writes at the
 * cursor in the current colours, and a line break on the band's last row scrolls the band alone.
 */
#include "platform/terminal/screen.h"

#include <algorithm>

namespace nu {

TextScreen::TextScreen() {
    cells_.fill(Cell{});
}

Cell TextScreen::Blank() const {
    return Cell{' ', static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_), false};
}

void TextScreen::Locate(int row, int col) {
    row_ = std::clamp(row, 1, Rows);
    col_ = std::clamp(col, 1, Cols);
}

void TextScreen::Color(int fg, int bg) {
    fg = std::clamp(fg, 0, 31);
    // 27 is stored as colour 11 with blink set.
    blink_ = fg >= 16;
    fg_ = fg & 15;
    bg_ = bg & 7;
}

void TextScreen::Cls() {
    // Clears all rows, even those outside the band.
    cells_.fill(Blank());
    row_ = bandTop_;
    col_ = 1;
    ++generation_;
}

void TextScreen::ScrollBand() {
    // Goes downwards, so each row is copied before it is overwritten.
    for (int r = bandTop_; r < bandBottom_; ++r)
        for (int c = 1; c <= Cols; ++c) cells_[Index(r, c)] = cells_[Index(r + 1, c)];
    for (int c = 1; c <= Cols; ++c) cells_[Index(bandBottom_, c)] = Blank();
    ++generation_;
}

void TextScreen::NewLine() {
    col_ = 1;
    if (row_ == bandBottom_) {
        ScrollBand();
    } else if (row_ < Rows) {
        // Below the band nothing scrolls: the cursor stops at row 25.
        ++row_;
    }
}

void TextScreen::Put(uint8_t ch) {
    // The wrap waits for the next character, so filling the band's last row does not scroll it
    // yet.
    if (col_ > Cols) NewLine();
    cells_[Index(row_, col_)] = Cell{ch, static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_), blink_};
    ++col_;
    ++generation_;
}

void TextScreen::Print(std::string_view bytes, LineEndMode end) {
    for (char c : bytes) Put(static_cast<uint8_t>(c));
    if (end == LineEnd) NewLine();
}

void TextScreen::SetBand(int top, int bottom) {
    bandTop_ = std::clamp(top, 1, Rows);
    bandBottom_ = std::clamp(bottom, bandTop_, Rows);
    row_ = bandTop_;
    col_ = 1;
}

void TextScreen::ResetBand() {
    bandTop_ = 1;
    bandBottom_ = Rows;
}

std::string TextScreen::Text(int row, int col, int len) const {
    std::string out;
    for (int c = col; c < col + len && c <= Cols; ++c) out.push_back(static_cast<char>(At(row, c).ch));
    return out;
}

}  // namespace nu
