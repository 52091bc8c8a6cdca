#include "pc/host/tty_screen.h"

#include <tickit.h>
extern "C" {  // unibilium.h declares no C linkage of its own
#include <unibilium.h>
}

#include <algorithm>
#include <cstring>


namespace pc {
namespace {

void append_number(std::string &out, int n) { out += std::to_string(n); }

void append_rgb(std::string &out, const char *lead, const Rgb &c) {
    out += lead;
    append_number(out, c.r);
    out += ';';
    append_number(out, c.g);
    out += ';';
    append_number(out, c.b);
}

// How the monochrome adapter shows an attribute.
constexpr int kMonoBold = 1, kMonoUnderline = 2, kMonoBlink = 4, kMonoReverse = 8;

int mono_flags(uint8_t attr) {
    int f = 0;
    if (attr & 0x08) f |= kMonoBold;
    if (attr & 0x80) f |= kMonoBlink;
    if ((attr & 0x77) == 0x01) f |= kMonoUnderline;
    if ((attr & 0x70) && !(attr & 0x07)) f |= kMonoReverse;
    return f;
}

std::string run_param(const char *format, int value) {
    unibi_var_t params[9] = {};
    params[0] = unibi_var_from_num(value);
    char buf[64];
    std::size_t n = unibi_run(format, params, buf, sizeof buf);
    return without_padding(std::string_view(buf, n < sizeof buf ? n : sizeof buf));
}

}  // namespace

std::string without_padding(std::string_view cap) {
    std::string out;
    for (std::size_t i = 0; i < cap.size(); ++i) {
        if (cap[i] == '$' && i + 1 < cap.size() && cap[i + 1] == '<') {
            std::size_t end = cap.find('>', i);
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        out += cap[i];
    }
    return out;
}

ColourDepth colour_depth_for(int max_colours, std::string_view colorterm) {
    if (max_colours < 8) return ColourDepth::none;
    if (colorterm == "truecolor" || colorterm == "24bit") return ColourDepth::direct;
    return max_colours >= 16 ? ColourDepth::sixteen : ColourDepth::eight;
}

uint8_t ansi_colour(uint8_t cga) {
    return static_cast<uint8_t>((cga & 0x0A) | ((cga & 1) << 2) | ((cga & 4) >> 2));
}

void append_sgr(std::string &out, uint8_t attr, ColourDepth depth, bool blink_bit) {
    // Bit 7 blinks, or with the adapter's intensity switch brightens the background.
    bool blink = blink_bit && (attr & 0x80);
    if (blink_bit == false && depth == ColourDepth::none) attr &= 0x7F;
    uint8_t fg = attr & 0x0F;
    uint8_t bg = static_cast<uint8_t>((attr >> 4) & (blink_bit ? 0x07 : 0x0F));
    out += "\x1b[0";
    switch (depth) {
    case ColourDepth::none: {
        int f = mono_flags(attr);
        if (f & kMonoBold) out += ";1";
        if (f & kMonoUnderline) out += ";4";
        if (f & kMonoBlink) out += ";5";
        if (f & kMonoReverse) out += ";7";
        break;
    }
    case ColourDepth::eight:
        if (fg & 8) out += ";1";
        if (blink) out += ";5";
        out += ';';
        append_number(out, 30 + (ansi_colour(fg) & 7));
        out += ';';
        append_number(out, 40 + (ansi_colour(bg) & 7));
        break;
    case ColourDepth::sixteen: {
        if (blink) out += ";5";
        uint8_t f = ansi_colour(fg);
        out += ';';
        append_number(out, f < 8 ? 30 + f : 90 + (f - 8));
        uint8_t b = ansi_colour(bg);
        out += ';';
        append_number(out, b < 8 ? 40 + b : 100 + (b - 8));
        break;
    }
    case ColourDepth::direct:
        if (blink) out += ";5";
        append_rgb(out, ";38;2;", kCgaPalette[fg]);
        append_rgb(out, ";48;2;", kCgaPalette[bg]);
        break;
    }
    out += 'm';
}

bool cursor_is_line(uint8_t start, uint8_t end) {
    // Half the cell, its height told by the end line: 4 of the colour modes'
    // 8 lines, 6 or 7 of the monochrome 13 or 14.
    return start > (end + 1) / 2;
}

CursorStyle cursor_style_for(std::string_view term) {
    CursorStyle s;
    if (term == "linux" || term.substr(0, 6) == "linux-") {
        s.line = "\x1b[?2c";
        s.block = "\x1b[?6c";
        s.reset = "\x1b[?0c";
        s.reset_by_show = true;  // its cnorm carries ESC [ ? 0 c
        return s;
    }
    std::string name(term);
    unibi_term *ut = name.empty() ? nullptr : unibi_from_term(name.c_str());
    if (!ut) return s;
    const char *ss = nullptr;
    const char *se = nullptr;
    for (std::size_t i = 0; i < unibi_count_ext_str(ut); ++i) {
        const char *cap = unibi_get_ext_str_name(ut, i);
        if (!cap) continue;
        if (std::strcmp(cap, "Ss") == 0) ss = unibi_get_ext_str(ut, i);
        if (std::strcmp(cap, "Se") == 0) se = unibi_get_ext_str(ut, i);
    }
    if (ss) {
        // The PC's cursor blinks: DECSCUSR 1 is a blinking block, 3 a blinking underline.
        s.line = run_param(ss, 3);
        s.block = run_param(ss, 1);
        // DECSCUSR 0 is the terminal's own shape, as its user set it; terminfo's
        // Se for xterm is a steady block (2), whatever the shape was before.
        std::string own = run_param(ss, 0);
        s.reset = own == "\x1b[0 q" || !se ? own : run_param(se, 0);
    }
    unibi_destroy(ut);
    return s;
}

TermScreen::TermScreen(TickitTerm *tt, std::string &out, ColourDepth depth, CursorStyle cursor,
                       GlyphSet glyphs)
    : tt_(tt), out_(out), depth_(depth), cursor_(std::move(cursor)), glyphs_(std::move(glyphs)) {
    const char *type = tt ? tickit_term_get_termtype(tt) : nullptr;
    if (unibi_term *ut = type ? unibi_from_term(type) : nullptr) {
        bce_ = unibi_get_bool(ut, unibi_back_color_erase);
        unibi_destroy(ut);
    }
}

void TermScreen::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    valid_ = false;
}

void TermScreen::move_to(int row, int col) {
    if (row == at_row_ && col == at_col_) return;
    tickit_term_goto(tt_, row, col);
    at_row_ = row;
    at_col_ = col;
}

int TermScreen::pen_key(uint8_t attr, ColourDepth depth) const {
    return depth == ColourDepth::none ? 0x100 | mono_flags(attr) : attr;
}

void TermScreen::put_cell(uint16_t cell, ColourDepth depth) {
    uint8_t attr = static_cast<uint8_t>(cell >> 8);
    int key = pen_key(attr, depth);
    if (key != pen_) {
        append_sgr(out_, attr, depth, blink_);
        pen_ = key;
    }
    const GlyphSet::Glyph &glyph = glyphs_[static_cast<uint8_t>(cell & 0xFF)];
    line_drawing(glyph.line_drawing);
    out_ += glyph.bytes;
}

void TermScreen::line_drawing(bool on) {
    if (on == line_drawing_) return;
    out_ += on ? glyphs_.enter_line_drawing() : glyphs_.exit_line_drawing();
    line_drawing_ = on;
}

void TermScreen::show_cursor(bool visible) {
    if (shown_ == static_cast<int>(visible)) return;
    tickit_term_setctl_int(tt_, TICKIT_TERMCTL_CURSORVIS, visible);
    shown_ = visible;
    if (visible && cursor_.reset_by_show) shape_ = -1;
}

namespace {

bool same_row(const uint16_t *a, const uint16_t *b, int cols) { return std::equal(a, a + cols, b); }

}  // namespace

int TermScreen::scroll_found(const uint16_t *cells, int rows, int cols) const {
    // The upward move by n rows that leaves the most rows as the terminal
    // already shows them; worth a scroll when it saves two rows or more over
    // drawing in place.
    auto shown = [&](int row) { return last_.data() + row * kScreenCols; };
    auto wanted = [&](int row) { return cells + row * kScreenCols; };
    int in_place = 0;
    for (int r = 0; r < rows; ++r) in_place += same_row(wanted(r), shown(r), cols);
    if (in_place >= rows - 2) return 0;
    int best = 0, best_kept = 0;
    for (int n = 1; n < rows; ++n) {
        if (rows - n <= best_kept) break;
        int kept = 0;
        for (int r = 0; r + n < rows; ++r) {
            const int from = r + n;
            if (!stale_[static_cast<std::size_t>(from)]) kept += same_row(wanted(r), shown(from), cols);
        }
        if (kept > best_kept) {
            best_kept = kept;
            best = n;
        }
    }
    return best_kept >= in_place + 2 ? best : 0;
}

void TermScreen::scroll_terminal(int n, int rows, int cols) {
    TickitRect rect;
    tickit_rect_init_sized(&rect, 0, 0, rows, cols);
    if (!tickit_term_scrollrect(tt_, rect, n, 0)) return;  // the rows are drawn as they changed
    at_row_ = at_col_ = -1;
    std::copy(last_.begin() + n * kScreenCols, last_.begin() + rows * kScreenCols, last_.begin());
    std::copy(stale_.begin() + n, stale_.begin() + rows, stale_.begin());
    // The rows the scroll brings in are blank: in the current colours where
    // the terminal erases so and a colour pen is set, else in a colour not
    // known, and then drawn whole.
    bool known = bce_ && pen_ >= 0 && pen_ < 0x100;
    auto blank = static_cast<uint16_t>(pen_ << 8 | ' ');
    for (int r = rows - n; r < rows; ++r) {
        stale_[static_cast<std::size_t>(r)] = !known;
        if (known) std::fill_n(last_.begin() + r * kScreenCols, cols, blank);
    }
}

void TermScreen::paint(const Display &d) {
    // The monochrome mode is drawn without colour whatever the terminal has.
    ColourDepth depth = d.mode == 7 ? ColourDepth::none : depth_;
    bool full = !valid_ || depth != last_depth_ || d.blink != blink_;
    blink_ = d.blink;
    if (full) {
        // Clear in the terminal's default colours, also beyond 80 x 25.
        out_ += "\x1b[0m";
        tickit_term_clear(tt_);
        pen_ = -1;
        at_row_ = at_col_ = -1;
        valid_ = true;
        last_depth_ = depth;
    }
    const int rows = rows_ < kScreenRows ? rows_ : kScreenRows;
    const int cols = cols_ < kScreenCols ? cols_ : kScreenCols;
    // Unchanged cells this cheap to send again are sent rather than jumped
    // over: a cursor move costs about as much.
    constexpr int kBridgeBytes = 6;

    if (full) stale_.fill(true);
    else if (int n = scroll_found(d.cells, rows, cols)) scroll_terminal(n, rows, cols);

    for (int row = 0; row < rows; ++row) {
        const uint16_t *cells = d.cells + row * kScreenCols;
        uint16_t *last = last_.data() + row * kScreenCols;
        const bool whole = stale_[static_cast<std::size_t>(row)];
        stale_[static_cast<std::size_t>(row)] = false;
        int col = 0;
        while (col < cols) {
            if (!whole && cells[col] == last[col]) {
                ++col;
                continue;
            }
            move_to(row, col);
            while (col < cols) {
                if (!whole && cells[col] == last[col]) {
                    int gap = col;
                    int bytes = 0;
                    while (gap < cols && cells[gap] == last[gap] &&
                           pen_key(static_cast<uint8_t>(cells[gap] >> 8), depth) == pen_) {
                        bytes += static_cast<int>(glyphs_[static_cast<uint8_t>(cells[gap] & 0xFF)].bytes.size());
                        if (bytes > kBridgeBytes) break;
                        ++gap;
                    }
                    if (gap == cols || bytes > kBridgeBytes || cells[gap] == last[gap]) break;
                }
                put_cell(cells[col], depth);
                last[col] = cells[col];
                ++col;
            }
            at_row_ = row;
            at_col_ = col;
            if (col >= kScreenCols) at_row_ = at_col_ = -1;  // the terminal may wait to wrap
        }
    }

    line_drawing(false);  // whatever writes next writes text

    bool visible = d.cursor_row < rows && d.cursor_col < cols && !(d.cursor_start & 0x20);
    if (visible) {
        move_to(d.cursor_row, d.cursor_col);
        show_cursor(true);
        int shape = cursor_is_line(d.cursor_start, d.cursor_end) ? 0 : 1;
        if (shape != shape_) {
            out_ += shape == 0 ? cursor_.line : cursor_.block;
            shape_ = shape;
        }
    } else {
        show_cursor(false);
    }
}

}  // namespace pc
