// Drawing the adapter's text screen on a terminal: CGA attributes as SGR
// colours, code page 437 in the locale's character set, the cursor's place,
// visibility and shape. Only what changed since the last frame is sent; text
// that moved up is scrolled on the terminal where it can, and only the new
// rows are sent.
#ifndef PC_TERM_SCREEN_H
#define PC_TERM_SCREEN_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/bios/video.h"
#include "pc/host/tty_glyphs.h"

typedef struct TickitTerm TickitTerm;

namespace pc {

enum class ColourDepth {
    none,     // attributes as bold, underline, reverse and blink only
    eight,    // the eight ANSI colours; a bright foreground as bold
    sixteen,  // the sixteen ANSI colours
    direct,   // 24-bit colour: the CGA palette itself
};

// The colour depth to draw with, from terminfo's colour count and COLORTERM.
ColourDepth colour_depth_for(int max_colours, std::string_view colorterm);

// CGA colour c as the ANSI colour of the same name: bits 0 (blue) and 2 (red)
// swap places, the intensity bit stays.
uint8_t ansi_colour(uint8_t cga);

// Appends the SGR sequence that sets `attr` from any state; with `blink` false
// bit 7 is the background's intensity.
void append_sgr(std::string &out, uint8_t attr, ColourDepth depth, bool blink = true);

// The BIOS shape's start scan line below the middle of the cell is a line;
// higher up it fills enough of the cell to be a block.
bool cursor_is_line(uint8_t start, uint8_t end);

// What the terminal takes to shape the cursor; empty strings where it cannot.
struct CursorStyle {
    std::string line;
    std::string block;
    std::string reset;        // back to the terminal's own shape
    bool reset_by_show = false;  // showing the cursor resets its shape (Linux console)
};

// From terminfo's Ss (DECSCUSR; back to the terminal's own shape by DECSCUSR 0,
// or by Se where Ss is not DECSCUSR), or the Linux console's own sequences.
CursorStyle cursor_style_for(std::string_view term);

// A terminfo string as sent: its delays ("$<5>") taken out.
std::string without_padding(std::string_view cap);

class TermScreen {
public:
    // `tt` must write into `out`, the buffer that this screen appends to, so
    // that what both write stays in order.
    TermScreen(TickitTerm *tt, std::string &out, ColourDepth depth, CursorStyle cursor,
               GlyphSet glyphs = GlyphSet());

    // The terminal's size; the part of the 80 x 25 screen that fits is drawn.
    void resize(int rows, int cols);
    // The next paint clears the terminal and sends every cell.
    void invalidate() { valid_ = false; }
    void paint(const Display &d);

private:
    void move_to(int row, int col);
    void put_cell(uint16_t cell, ColourDepth depth);
    void line_drawing(bool on);
    int pen_key(uint8_t attr, ColourDepth depth) const;
    void show_cursor(bool visible);
    int scroll_found(const uint16_t *cells, int rows, int cols) const;
    void scroll_terminal(int n, int rows, int cols);

    TickitTerm *tt_;
    std::string &out_;
    ColourDepth depth_;
    CursorStyle cursor_;
    GlyphSet glyphs_;
    bool line_drawing_ = false;  // the terminal is in its line-drawing set
    int rows_ = kScreenRows;
    int cols_ = kScreenCols;

    std::array<uint16_t, kScreenCells> last_{};
    std::array<bool, kScreenRows> stale_{};  // rows the terminal shows blank in an unknown colour
    bool valid_ = false;
    ColourDepth last_depth_ = ColourDepth::none;
    int pen_ = -1;     // the SGR state the terminal is in, -1 unknown
    int at_row_ = -1;  // where the terminal's cursor is, -1 unknown
    int at_col_ = -1;
    int shown_ = -1;   // cursor visibility sent last, -1 unknown
    int shape_ = -1;   // 0 line, 1 block, -1 unknown
    bool bce_ = false;   // erasing fills with the current background colour
    bool blink_ = true;  // the adapter's blink switch the terminal was drawn with
};

}  // namespace pc

#endif
