#include "dialler/grab.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dialler/downloads.h"
#include "pc/bios/cp437.h"
#include "pc/bios/dos.h"
#include "pc/bios/dos_dir.h"
#include "talvero.h"

namespace {

constexpr int COLS = 80, ROWS = 25;
constexpr int FILE_MAX = 65536;  // either form of a screen fits

// CGA colour n as the ANSI colour number: red and blue swap places.
int AnsiColour(int cga) { return (cga & 2) | (cga & 1) << 2 | (cga & 4) >> 2; }

// Bytes a terminal or an ANSI reader would act on rather than show: drawn as
// a blank (NUL) or '?' (the rest), so the file never moves the cursor or
// switches the character set where the screen showed a glyph.
uint8_t Shown(uint8_t ch) {
    if (ch == 0x00) return ' ';
    if ((ch >= 0x07 && ch <= 0x0F) || ch == 0x1B) return '?';
    return ch;
}

int Put(char *out, int size, int len, const char *text, int n) {
    if (len + n <= size) std::memcpy(out + len, text, static_cast<size_t>(n));
    return len + n;
}

int WriteFile(const char *path, const char *data, int len) {
    int h = pc::dos_open(path, pc::OpenMode::write_create_truncate);
    if (h < 0) return 1;
    int ok = pc::dos_write(h, data, static_cast<unsigned>(len)) == len && pc::dos_commit(h) == 0;
    return (pc::dos_close(h) == 0 && ok) ? 0 : 1;
}

}  // namespace

int GrabAnsi(const uint16_t *cells, int blink, char *out, int size) {
    char seq[48];
    int len = 0;
    int n = std::snprintf(seq, sizeof seq, "\x1b[0m\x1b[2J\x1b[?7l");
    len = Put(out, size, len, seq, n);
    for (int r = 0; r < ROWS; ++r) {
        n = std::snprintf(seq, sizeof seq, "\x1b[%d;1H", r + 1);
        len = Put(out, size, len, seq, n);
        int pen = -1;
        for (int c = 0; c < COLS; ++c) {
            uint16_t cell = cells[r * COLS + c];
            int attr = cell >> 8;
            if (attr != pen) {
                int fg = attr & 0x0F, bg = (attr >> 4) & (blink ? 0x07 : 0x0F);
                n = std::snprintf(seq, sizeof seq, "\x1b[0%s%s;%d;%dm", fg & 8 ? ";1" : "",
                                  blink && (attr & 0x80) ? ";5" : "", 30 + AnsiColour(fg & 7),
                                  (bg & 8 ? 100 : 40) + AnsiColour(bg & 7));
                len = Put(out, size, len, seq, n);
                pen = attr;
            }
            char ch = static_cast<char>(Shown(static_cast<uint8_t>(cell & 0xFF)));
            len = Put(out, size, len, &ch, 1);
        }
    }
    // No line end after the last row: on a screen of 25 rows it would scroll.
    n = std::snprintf(seq, sizeof seq, "\x1b[0m\x1b[?7h");
    return Put(out, size, len, seq, n);
}

int GrabText(const uint16_t *cells, char *out, int size) {
    std::string text;
    for (int r = 0; r < ROWS; ++r) {
        int end = COLS;
        while (end > 0 && ((cells[r * COLS + end - 1] & 0xFF) == ' ' || (cells[r * COLS + end - 1] & 0xFF) == 0)) --end;
        for (int c = 0; c < end; ++c) {
            uint8_t ch = static_cast<uint8_t>(cells[r * COLS + c] & 0xFF);
            if (ch == 0) text += ' ';
            else pc::append_cp437_utf8(text, ch);
        }
        text += '\n';
    }
    return Put(out, size, 0, text.data(), static_cast<int>(text.size()));
}

int GrabScreen(const uint16_t *cells, int blink, char *message, int size) {
    static char ansi[FILE_MAX], text[FILE_MAX];
    char folder[PATH_SIZE * 4], work[PATH_SIZE * 4 + 32];
    char from[2][PATH_SIZE * 4 + 48], to[2][PATH_SIZE * 4 + 48];
    int ansi_len = GrabAnsi(cells, blink, ansi, FILE_MAX);
    int text_len = GrabText(cells, text, FILE_MAX);
    DownloadFolder(folder, sizeof folder);
    // Written whole in a private folder first, then moved to names that are
    // free, so that no file is ever overwritten or seen half-written.
    if (pc::dos_mkdir(folder) != 0 || pc::dos_mktemp_dir(folder, ".talvero-grab.", work, sizeof work) != 0) {
        std::snprintf(message, size, "Screen grab: cannot write in %s", folder);
        return 1;
    }
    std::snprintf(from[0], sizeof from[0], "%s/grab.ans", work);
    std::snprintf(from[1], sizeof from[1], "%s/grab.txt", work);
    int written = WriteFile(from[0], ansi, ansi_len) == 0 && WriteFile(from[1], text, text_len) == 0;
    int moved = 0;
    for (int n = 1; written && !moved && n <= 9999; ++n) {
        std::snprintf(to[0], sizeof to[0], "%s/GRAB%04d.ANS", folder, n);
        std::snprintf(to[1], sizeof to[1], "%s/GRAB%04d.TXT", folder, n);
        if (pc::dos_exists(to[0]) || pc::dos_exists(to[1])) continue;
        if (pc::dos_rename_new(from[0], to[0]) != 0) continue;
        if (pc::dos_rename_new(from[1], to[1]) != 0) {
            pc::dos_rename_new(to[0], from[0]);  // the pair stays together
            continue;
        }
        moved = 1;
    }
    pc::dos_rmdir_all(work);
    if (!moved) {
        std::snprintf(message, size, "Screen grab: cannot write in %s", folder);
        return 1;
    }
    std::snprintf(message, size, "Screen grab: %s and .TXT", to[0]);
    return 0;
}
