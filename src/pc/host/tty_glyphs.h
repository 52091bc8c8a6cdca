// Code page 437's glyphs in the character set of the user's locale: UTF-8 as
// they are; elsewhere box-drawing and block glyphs through the terminal's
// line-drawing set (terminfo acsc, smacs, rmacs, as curses does), others
// converted with iconv, and what the set cannot show as a fixed stand-in.
// Never a byte the terminal would take for a control.
#ifndef PC_TTY_GLYPHS_H
#define PC_TTY_GLYPHS_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), as
// nl_langinfo names it ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968"), found
// without changing the process's own locale. A locale that is not installed
// is taken as UTF-8 when its name says so, else as ASCII.
std::string locale_codeset();

class GlyphSet {
public:
    struct Glyph {
        std::string bytes;
        bool line_drawing = false;  // sent between enter_line_drawing and exit_line_drawing
    };

    // UTF-8.
    GlyphSet();
    // For the character set `codeset` on a terminal of type `term`.
    GlyphSet(std::string_view codeset, std::string_view term);

    const Glyph &operator[](uint8_t code) const { return glyphs_[code]; }
    // Sent once when the terminal is taken over (terminfo enacs), and the
    // shifts into and out of the line-drawing set; empty for UTF-8.
    const std::string &enable_line_drawing() const { return enable_; }
    const std::string &enter_line_drawing() const { return enter_; }
    const std::string &exit_line_drawing() const { return exit_; }

private:
    std::array<Glyph, 256> glyphs_;
    std::string enable_, enter_, exit_;
};

}  // namespace pc

#endif
