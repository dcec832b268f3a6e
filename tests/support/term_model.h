// A small model of the caller's terminal for tests: an 80x25 grid of byte
// and PC attribute per cell, fed with the byte stream the door sends.  It
// understands the ANSI codes (CUP, CUU/CUD/CUF/CUB, ED, EL, SGR 0/1/5/7,
// 30-37, 40-47, 90-97, 100-107, save/restore cursor) and the AVATAR/0 codes
// (^L, ^Y repeat, ^V^A attribute, ^V^H goto, ^V^G clear to end of line ...),
// wrapping as a real terminal does (writing column 80 leaves a pending wrap
// that the next printable byte carries out) and scrolling at row 25.  Text
// bytes are stored as they come (GB2312 pairs take two cells).  In
// double-byte mode it is a GB2312 client that draws a pair as one wide
// character (PCManX, QTerm): a byte written over either half of one blanks
// the other half, and a lead byte without its trail shows as '?'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TermCell {
    uint8_t ch;
    uint8_t attr;
    uint8_t half = 0;   // double-byte mode: 1 lead, 2 trail of a wide character
};

class TermModel {
public:
    TermModel();
    void feed(const void *data, size_t length);
    void feed(const std::string &bytes) { feed(bytes.data(), bytes.size()); }
    // Switches double-byte mode on or off (before the first feed).
    void set_double_byte(bool on) { double_byte_ = on; }
    // Double-byte mode: the cell is a half of a wide character.
    bool in_wide_char(int row, int col) const { return cell(row, col).half != 0; }
    // Rows and columns count from 1.
    const TermCell &cell(int row, int col) const;
    // The bytes of row from col_from to col_to, inclusive.
    std::string text(int row, int col_from = 1, int col_to = 80) const;
    // True when the row holds needle somewhere.
    bool row_contains(int row, const std::string &needle) const;
    // True when some row holds needle.
    bool contains(const std::string &needle) const;
    int cursor_row() const { return row_; }
    int cursor_col() const { return col_; }
    uint8_t current_attr() const { return attr_; }
    // The whole screen as text, rows separated by '\n' (for failure messages).
    std::string dump() const;

private:
    TermCell cells_[25][80];
    int row_ = 1, col_ = 1;
    uint8_t attr_ = 7;
    // decoder state is private to the implementation
    int state_ = 0;
    std::string pending_;
    bool pending_wrap_ = false;
    int saved_row_ = 1, saved_col_ = 1;
    // SGR state behind attr_: the colour indexes (8..15 bright, as 90-97 and
    // 100-107 set them) apart from bold and blink, since 30-37 after 90-97
    // gives a dark colour again while after bold it stays bright.
    uint8_t fg_ = 7, bg_ = 0;
    bool bold_ = false, blink_ = false;
    bool double_byte_ = false;
    int lead_ = -1;   // double-byte mode: a lead byte waiting for its trail
    void set_attr(uint8_t attr);
    void rebuild_attr();
    void put(uint8_t byte);
    void put_text(uint8_t byte);
    void put_pair(uint8_t lead, uint8_t trail);
    void wrap_if_pending();
    void repair_row(int row);
    void handle_csi(const std::string &params, char final);
    void handle_avatar(const std::string &seq);
    void scroll();
};
