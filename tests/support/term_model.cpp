// The test model of a caller's terminal.  It behaves like a real terminal
// rather than a PC screen where the two differ: writing column 80 leaves a
// pending wrap that only the next printable byte carries out, so a sender
// that assumes PC wrapping is caught.  ED and EL fill with the current
// attribute (background colour erase), as xterm-like terminals do.
#include "tests/support/term_model.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr uint8_t kDefaultAttr = 7;
constexpr uint8_t kAvatarDefaultAttr = 3;

// Decoder states.
enum {
    S_TEXT = 0,
    S_ESC,
    S_CSI,
    S_AVATAR,   // after ^V: collecting the command and its arguments
    S_REPEAT,   // after ^Y: collecting the byte and the count
};

// ANSI colour number (RGB order) to PC colour number (BGR order).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Splits "1;;5" into numbers; an empty field is -1 (use the default).
std::vector<int> split_params(const std::string &params)
{
    std::vector<int> out;
    int value = -1;
    for (char c : params) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            if (value > 9999) value = 9999;
        } else if (c == ';') {
            out.push_back(value);
            value = -1;
        }
    }
    out.push_back(value);
    return out;
}

int param(const std::vector<int> &p, size_t i, int dflt)
{
    return i < p.size() && p[i] > 0 ? p[i] : dflt;
}

}  // namespace

TermModel::TermModel()
{
    for (auto &row : cells_)
        for (auto &c : row) c = TermCell{' ', kDefaultAttr};
}

const TermCell &TermModel::cell(int row, int col) const
{
    return cells_[clamp(row, 1, kRows) - 1][clamp(col, 1, kCols) - 1];
}

std::string TermModel::text(int row, int col_from, int col_to) const
{
    std::string out;
    if (row < 1 || row > kRows) return out;
    for (int c = clamp(col_from, 1, kCols); c <= clamp(col_to, 1, kCols); ++c)
        out.push_back(static_cast<char>(cells_[row - 1][c - 1].ch));
    return out;
}

bool TermModel::row_contains(int row, const std::string &needle) const
{
    return text(row).find(needle) != std::string::npos;
}

bool TermModel::contains(const std::string &needle) const
{
    for (int r = 1; r <= kRows; ++r)
        if (row_contains(r, needle)) return true;
    return false;
}

std::string TermModel::dump() const
{
    std::string out;
    for (int r = 1; r <= kRows; ++r) {
        out += text(r);
        out.push_back('\n');
    }
    return out;
}

void TermModel::set_attr(uint8_t attr)
{
    fg_ = attr & 0x0F;
    bg_ = (attr >> 4) & 0x07;
    bold_ = false;
    blink_ = (attr & 0x80) != 0;
    attr_ = attr;
}

// A PC attribute has one bit for bright foreground and one for blink (or
// bright background): bold or a bright colour index set the first, blink
// or a bright background the second.
void TermModel::rebuild_attr()
{
    uint8_t fg = static_cast<uint8_t>(fg_ | (bold_ ? 8 : 0));
    bool high = blink_ || (bg_ & 8);
    attr_ = static_cast<uint8_t>(fg | ((bg_ & 7) << 4) | (high ? 0x80 : 0));
}

void TermModel::scroll()
{
    std::memmove(&cells_[0], &cells_[1], sizeof(cells_[0]) * (kRows - 1));
    for (auto &c : cells_[kRows - 1]) c = TermCell{' ', attr_};
}

void TermModel::wrap_if_pending()
{
    if (!pending_wrap_) return;
    pending_wrap_ = false;
    col_ = 1;
    if (row_ == kRows) scroll(); else ++row_;
}

// Double-byte mode: halves of wide characters whose other half was written
// over are blanked, as a terminal that draws the pair as one glyph does.
void TermModel::repair_row(int row)
{
    if (!double_byte_) return;
    TermCell *r = cells_[row - 1];
    for (int c = 0; c < kCols; ++c) {
        const bool orphan = (r[c].half == 1 && (c + 1 == kCols || r[c + 1].half != 2)) ||
                            (r[c].half == 2 && (c == 0 || r[c - 1].half != 1));
        if (orphan) r[c] = TermCell{' ', r[c].attr};
    }
}

// Writes one printable byte, carrying out a pending wrap first.
void TermModel::put(uint8_t byte)
{
    wrap_if_pending();
    cells_[row_ - 1][col_ - 1] = TermCell{byte, attr_};
    repair_row(row_);
    if (col_ == kCols) pending_wrap_ = true; else ++col_;
}

// A wide character: one that does not fit in column 80 goes to the next row.
void TermModel::put_pair(uint8_t lead, uint8_t trail)
{
    wrap_if_pending();
    if (col_ == kCols) {
        cells_[row_ - 1][col_ - 1] = TermCell{' ', attr_};
        pending_wrap_ = true;
        wrap_if_pending();
    }
    cells_[row_ - 1][col_ - 1] = TermCell{lead, attr_, 1};
    cells_[row_ - 1][col_] = TermCell{trail, attr_, 2};
    repair_row(row_);
    col_ += 2;
    if (col_ > kCols) {
        col_ = kCols;
        pending_wrap_ = true;
    }
}

static bool gb_byte(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

// A text byte: in double-byte mode a GB2312 lead byte waits for its trail.
void TermModel::put_text(uint8_t byte)
{
    if (double_byte_ && gb_byte(byte)) {
        lead_ = byte;
        return;
    }
    put(byte);
}

void TermModel::feed(const void *data, size_t length)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = p[i];
        if (lead_ >= 0) {
            const uint8_t lead = static_cast<uint8_t>(lead_);
            lead_ = -1;
            if (gb_byte(b)) {
                put_pair(lead, b);
                continue;
            }
            put('?');   // a lead byte alone
        }
        switch (state_) {
        case S_ESC:
            state_ = S_TEXT;
            if (b == '[') {
                pending_.clear();
                state_ = S_CSI;
            } else if (b == '7') {
                saved_row_ = row_;
                saved_col_ = col_;
            } else if (b == '8') {
                row_ = saved_row_;
                col_ = saved_col_;
                pending_wrap_ = false;
            }
            continue;
        case S_CSI:
            if (b >= 0x40 && b <= 0x7E) {
                state_ = S_TEXT;
                handle_csi(pending_, static_cast<char>(b));
            } else if (b >= 0x20 && b <= 0x3F) {
                pending_.push_back(static_cast<char>(b));
            } else {
                state_ = S_TEXT;   // malformed: drop the sequence
            }
            continue;
        case S_AVATAR: {
            pending_.push_back(static_cast<char>(b));
            uint8_t cmd = static_cast<uint8_t>(pending_[0]);
            size_t need = cmd == 1 ? 2 : (cmd == 8 ? 3 : 1);
            if (pending_.size() >= need) {
                state_ = S_TEXT;
                handle_avatar(pending_);
            }
            continue;
        }
        case S_REPEAT:
            pending_.push_back(static_cast<char>(b));
            if (pending_.size() == 2) {
                state_ = S_TEXT;
                uint8_t ch = static_cast<uint8_t>(pending_[0]);
                int count = static_cast<uint8_t>(pending_[1]);
                for (int n = 0; n < count; ++n) put(ch);
            }
            continue;
        default:
            break;
        }
        switch (b) {
        case 27: state_ = S_ESC; break;
        case 22: pending_.clear(); state_ = S_AVATAR; break;
        case 25: pending_.clear(); state_ = S_REPEAT; break;
        case 12:   // AVATAR clear: window cleared, attribute back to cyan
            set_attr(kAvatarDefaultAttr);
            for (auto &row : cells_)
                for (auto &c : row) c = TermCell{' ', attr_};
            row_ = col_ = 1;
            pending_wrap_ = false;
            break;
        case '\r': col_ = 1; pending_wrap_ = false; break;
        case '\n':
            pending_wrap_ = false;
            if (row_ == kRows) scroll(); else ++row_;
            break;
        case '\b':
            pending_wrap_ = false;
            if (col_ > 1) --col_;
            break;
        case '\t':
            pending_wrap_ = false;
            col_ = clamp((col_ - 1) / 8 * 8 + 9, 1, kCols);
            break;
        default:
            if (b >= 32 && b != 127) put_text(b);
            break;   // other control bytes do nothing
        }
    }
}

void TermModel::handle_csi(const std::string &params, char final)
{
    if (!params.empty() && (params[0] == '?' || params[0] == '>' || params[0] == '='))
        return;   // private modes (cursor visibility etc.) change no cell
    std::vector<int> p = split_params(params);
    auto fill = [this](int row, int from, int to) {
        for (int c = from; c <= to; ++c) cells_[row - 1][c - 1] = TermCell{' ', attr_};
        repair_row(row);
    };
    switch (final) {
    case 'H':
    case 'f':
        row_ = clamp(param(p, 0, 1), 1, kRows);
        col_ = clamp(param(p, 1, 1), 1, kCols);
        pending_wrap_ = false;
        break;
    case 'A': row_ = clamp(row_ - param(p, 0, 1), 1, kRows); pending_wrap_ = false; break;
    case 'B': row_ = clamp(row_ + param(p, 0, 1), 1, kRows); pending_wrap_ = false; break;
    case 'C': col_ = clamp(col_ + param(p, 0, 1), 1, kCols); pending_wrap_ = false; break;
    case 'D': col_ = clamp(col_ - param(p, 0, 1), 1, kCols); pending_wrap_ = false; break;
    case 'J': {
        int mode = p.empty() || p[0] < 0 ? 0 : p[0];
        if (mode == 0) {
            fill(row_, col_, kCols);
            for (int r = row_ + 1; r <= kRows; ++r) fill(r, 1, kCols);
        } else if (mode == 1) {
            for (int r = 1; r < row_; ++r) fill(r, 1, kCols);
            fill(row_, 1, col_);
        } else {
            for (int r = 1; r <= kRows; ++r) fill(r, 1, kCols);
        }
        break;
    }
    case 'K': {
        int mode = p.empty() || p[0] < 0 ? 0 : p[0];
        if (mode == 0) fill(row_, col_, kCols);
        else if (mode == 1) fill(row_, 1, col_);
        else fill(row_, 1, kCols);
        break;
    }
    case 'm':
        for (int v : p) {
            if (v < 0) v = 0;
            if (v == 0) set_attr(kDefaultAttr);
            else if (v == 1) bold_ = true;
            else if (v == 5) blink_ = true;
            else if (v == 7) std::swap(fg_, bg_);
            else if (v == 22) bold_ = false;
            else if (v == 25) blink_ = false;
            else if (v >= 30 && v <= 37) fg_ = kAnsiToPc[v - 30];
            else if (v == 39) fg_ = 7;
            else if (v >= 40 && v <= 47) bg_ = kAnsiToPc[v - 40];
            else if (v == 49) bg_ = 0;
            else if (v >= 90 && v <= 97) fg_ = static_cast<uint8_t>(kAnsiToPc[v - 90] | 8);
            else if (v >= 100 && v <= 107) bg_ = static_cast<uint8_t>(kAnsiToPc[v - 100] | 8);
        }
        rebuild_attr();
        break;
    case 's': saved_row_ = row_; saved_col_ = col_; break;
    case 'u': row_ = saved_row_; col_ = saved_col_; pending_wrap_ = false; break;
    default: break;
    }
}

// seq holds the bytes after ^V: the command and its arguments.
void TermModel::handle_avatar(const std::string &seq)
{
    const uint8_t cmd = static_cast<uint8_t>(seq[0]);
    switch (cmd) {
    case 1: set_attr(static_cast<uint8_t>(seq[1]) & 0x7F); break;
    case 2: blink_ = true; rebuild_attr(); break;
    case 3: if (row_ > 1) --row_; pending_wrap_ = false; break;
    case 4: if (row_ < kRows) ++row_; pending_wrap_ = false; break;
    case 5: if (col_ > 1) --col_; pending_wrap_ = false; break;
    case 6: if (col_ < kCols) ++col_; pending_wrap_ = false; break;
    case 7:
        for (int c = col_; c <= kCols; ++c) cells_[row_ - 1][c - 1] = TermCell{' ', attr_};
        repair_row(row_);
        break;
    case 8:
        row_ = clamp(static_cast<uint8_t>(seq[1]), 1, kRows);
        col_ = clamp(static_cast<uint8_t>(seq[2]), 1, kCols);
        pending_wrap_ = false;
        break;
    default: break;   // codes beyond AVATAR/0 are ignored
    }
}
