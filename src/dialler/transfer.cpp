#include "dialler/transfer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/bios/dos.h"
#include "pc/bios/dos_dir.h"
#include "pc/bios/video.h"
#include "pc/exec/port_program.h"
#include "pc/machine.h"
#include "screen/editor.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/services.h"
#include "serial/comm.h"
#include "serial/comm_low.h"
#include "talvero.h"

namespace {

// "**" ZDLE "B0": the start of a hex header; the next digit tells its type.
const uint8_t zm_prefix[5] = {'*', '*', 0x18, 'B', '0'};
constexpr int HOLD_MS = 100;  // held bytes wait no longer for the rest of a header

uint8_t zm_held[8];
int zm_held_len = 0;
uint32_t zm_held_at = 0;

// Received after a transfer, for the terminal.
uint8_t zm_after[16384];
int zm_after_len = 0;
int zm_after_pos = 0;

constexpr int FRAME = 0x4E00;  // the setup screen's box
constexpr int BOX_TOP = 10, BOX_LEFT = 15, INNER = 48;
constexpr int VALUE_COL = 26, VALUE_WIDTH = 37;
constexpr int NAME_MAX = 100;

uint32_t NowMs() { return pc::now_ms(); }

// 0 while `held` followed by `ch` can still begin a header; the header's kind
// once complete; -1 when it cannot.
int Matches(const uint8_t *held, int len, uint8_t ch) {
    for (int i = 0; i < len; ++i)
        if (held[i] != zm_prefix[i]) return -1;
    if (len < 5) return ch == zm_prefix[len] ? 0 : -1;
    if (ch == '0') return ZM_SEND;
    if (ch == '1') return ZM_RECEIVE;
    return -1;
}

// --- the box ---------------------------------------------------------------

void BoxRow(int row, const char *label, const char *value) {
    char line[INNER + 1];
    std::snprintf(line, sizeof line, " %-*s", INNER - 1, label);
    ScrPrintf(row, BOX_LEFT, "\xB3", FRAME);
    ScrPrintf(row, BOX_LEFT + 1, line, FRAME);
    ScrPrintf(row, BOX_LEFT + 1 + INNER, "\xB3", FRAME);
    if (value) {
        char v[VALUE_WIDTH + 1];
        std::snprintf(v, sizeof v, "%-*.*s", VALUE_WIDTH, VALUE_WIDTH, value);
        ScrPrintf(row, VALUE_COL, v, attr_su);
    }
}

void DrawBox(const char *title) {
    ScrPrintf(BOX_TOP, BOX_LEFT, CharRun('\xDA', '\xC4', INNER, '\xBF'), FRAME);
    BoxRow(BOX_TOP + 1, title, nullptr);
    for (int row = BOX_TOP + 2; row <= BOX_TOP + 5; ++row) BoxRow(row, "", nullptr);
    ScrPrintf(BOX_TOP + 6, BOX_LEFT, CharRun('\xC0', '\xC4', INNER, '\xD9'), FRAME);
}

void BoxMessage(const char *text) { BoxRow(BOX_TOP + 5, text, nullptr); }

// A name from the far end as it can be shown: control characters as '?'.
void Printable(const char *in, char *out, int size) {
    int n = 0;
    for (; in[n] && n < size - 1; ++n) {
        unsigned char c = static_cast<unsigned char>(in[n]);
        out[n] = (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    }
    out[n] = '\0';
}

// --- progress as the programs report it ------------------------------------

struct t_progress {
    char line[256];
    int line_len;
    char name[256];
    long bytes;
    long total;
    int refused;
    char last[128];  // the last other line, for a failure
};

void ProgressLine(t_progress *p) {
    char *s = p->line;
    while (*s == ' ') ++s;
    long a, b;
    if (!std::strncmp(s, "Receiving: ", 11) || !std::strncmp(s, "Sending: ", 9)) {
        std::snprintf(p->name, sizeof p->name, "%s", std::strchr(s, ':') + 2);
        p->bytes = 0;
        p->total = 0;
    } else if (std::sscanf(s, "Bytes received: %ld/ %ld", &a, &b) == 2 ||
               std::sscanf(s, "Bytes Sent: %ld/ %ld", &a, &b) == 2) {
        p->bytes = a;
        p->total = b;
    } else if (*s) {
        if (std::strstr(s, "Security Violation")) p->refused = 1;
        std::snprintf(p->last, sizeof p->last, "%.127s", s);
    }
}

void TakeProgress(t_progress *p) {
    char text[1024];
    while (pc::exec_take_messages(text, sizeof text) > 0) {
        for (char *c = text; *c; ++c) {
            if (*c == '\r' || *c == '\n') {
                p->line[p->line_len] = '\0';
                ProgressLine(p);
                p->line_len = 0;
            } else if (p->line_len < static_cast<int>(sizeof p->line) - 1) {
                p->line[p->line_len++] = *c;
            }
        }
    }
}

void ShowProgress(const t_progress *p, uint32_t started) {
    char value[128];
    Printable(p->name, value, sizeof value);
    BoxRow(BOX_TOP + 2, "File:", value);
    std::snprintf(value, sizeof value, "%ld of %ld", p->bytes, p->total);
    BoxRow(BOX_TOP + 3, "Bytes:", value);
    uint32_t ms = NowMs() - started;
    long cps = ms > 0 ? static_cast<long>(static_cast<double>(p->bytes) * 1000.0 / ms) : 0;
    long left = cps > 0 && p->total > p->bytes ? (p->total - p->bytes + cps - 1) / cps : 0;
    std::snprintf(value, sizeof value, "%ld cps, %ld:%02ld left", cps, left / 60, left % 60);
    BoxRow(BOX_TOP + 4, "Rate:", value);
}

// --- the line around a transfer ---------------------------------------------

void SendCancel() {
    for (int i = 0; i < 8; ++i) Send_char(0x18);
    for (int i = 0; i < 8; ++i) Send_char(0x08);
}

// Takes what the far end still sends, for `most` ms or until it has been
// quiet for `quiet` ms, for the terminal after what it has already. After a
// cancel (`after_cancel`) only what follows the last CAN is kept: before it
// lies the rest of the session, after it what the board says next.
void Settle(int after_cancel, uint32_t quiet, uint32_t most) {
    uint32_t start = NowMs(), last = start;
    while (gp_port_info->dcd_state == 1) {
        uint32_t now = NowMs();
        if (now - start >= most || now - last >= quiet) break;
        int word = Read_char();
        if (word == -2) {
            Delay(5);
            continue;
        }
        last = now;
        uint8_t ch = static_cast<uint8_t>(word & 0xFF);
        int header = zm_after_len >= 2 && zm_after[zm_after_len - 1] == '*' && zm_after[zm_after_len - 2] == '*';
        if (after_cancel && ch == 0x18 && !header) zm_after_len = 0;  // a new session's start is kept
        else if (zm_after_len < static_cast<int>(sizeof zm_after)) zm_after[zm_after_len++] = ch;
    }
}

// A name in `folder` for `base` + `suffix` that nothing has yet: base, then
// base.1, base.2 ...
int FreeName(const char *folder, const char *base, const char *suffix, int n, char *out, int size) {
    if (n == 0) return std::snprintf(out, size, "%s/%s%s", folder, base, suffix) < size ? 0 : 1;
    return std::snprintf(out, size, "%s/%s.%d%s", folder, base, n, suffix) < size ? 0 : 1;
}

// Moves what the receiver wrote into its private folder to safe names in the
// download folder; the file that was being received when the transfer broke
// off keeps the .part mark. The first final name goes to `landed`.
void MoveDownloads(const char *work, const char *folder, int complete, const char *current, char *landed,
                   int size) {
    char entry[256], from[PATH_SIZE * 4], safe[NAME_MAX + 1], to[PATH_SIZE * 4];
    landed[0] = '\0';
    while (pc::dos_find_file(work, 0, entry, sizeof entry) == 0) {
        std::snprintf(from, sizeof from, "%s/%s", work, entry);
        int partial = !complete && (!current[0] || !std::strcmp(entry, current));
        if (SafeName(entry, safe, sizeof safe) != 0) std::snprintf(safe, sizeof safe, "download");
        int moved = 0;
        for (int n = 0; n < 1000 && !moved; ++n) {
            if (FreeName(folder, safe, partial ? ".part" : "", n, to, sizeof to) != 0) break;
            moved = pc::dos_rename_new(from, to) == 0;
        }
        if (!moved) {
            // The folder is listed afresh each time: a file that cannot be
            // removed either would come back for ever.
            if (pc::dos_remove(from) != 0) break;
            continue;
        }
        if (!landed[0]) std::snprintf(landed, size, "%s", std::strrchr(to, '/') + 1);
    }
    pc::dos_rmdir_all(work);
}

// The upload prompt: 0 with a path of an existing file, 1 on Esc.
int AskUploadPath(char *path, int size) {
    DrawBox("ZMODEM upload: the far end waits for a file");
    BoxRow(BOX_TOP + 2, "Path of the file to send:", nullptr);
    BoxMessage("Enter sends, Esc cancels");
    char field[INNER - 1];
    static const char blanks[] = "                                              ";  // 46
    ScrPrintf(BOX_TOP + 3, BOX_LEFT + 2, blanks, attr_su);
    for (;;) {
        int key = ScrGets(BOX_TOP + 3, BOX_LEFT + 2, INNER - 2, attr_su, field);
        CursOff();
        if (key == KEY_ESC) return 1;
        if (key != KEY_ENTER && key != KEY_F5) continue;
        char *s = field;
        while (*s == ' ') ++s;
        if (*s && pc::dos_exists(s)) {
            std::snprintf(path, size, "%s", s);
            return 0;
        }
        BoxMessage("No such file; Enter sends, Esc cancels");
    }
}

}  // namespace

void ZmodemReset() { zm_held_len = 0; zm_after_len = zm_after_pos = 0; }

int ZmodemScan(uint8_t ch, uint8_t *show, int *shown) {
    *shown = 0;
    for (;;) {
        int m = Matches(zm_held, zm_held_len, ch);
        if (m == 0) {
            if (zm_held_len == 0) zm_held_at = NowMs();
            zm_held[zm_held_len++] = ch;
            return ZM_HELD;
        }
        if (m > 0) {
            zm_held_len = 0;
            return m;
        }
        if (zm_held_len == 0) {
            show[(*shown)++] = ch;
            return ZM_NONE;
        }
        // The oldest held byte cannot begin a header; the rest may still.
        show[(*shown)++] = zm_held[0];
        std::memmove(zm_held, zm_held + 1, static_cast<size_t>(--zm_held_len));
    }
}

int ZmodemRelease(uint8_t *show, int *shown) {
    *shown = 0;
    if (zm_held_len == 0 || NowMs() - zm_held_at < HOLD_MS) return zm_held_len ? ZM_HELD : ZM_NONE;
    std::memcpy(show, zm_held, static_cast<size_t>(zm_held_len));
    *shown = zm_held_len;
    zm_held_len = 0;
    return ZM_NONE;
}

int ZmodemAfter() { return zm_after_pos < zm_after_len ? zm_after[zm_after_pos++] : -2; }

int SafeName(const char *far_name, char *out, int size) {
    const char *base = far_name;
    for (const char *c = far_name; *c; ++c)
        if (*c == '/' || *c == '\\') base = c + 1;
    while (*base == '.' || *base == ' ') ++base;
    int n = 0;
    int limit = size - 1 < NAME_MAX ? size - 1 : NAME_MAX;
    int len = static_cast<int>(std::strlen(base));
    // Too long: the start and the extension are kept.
    const char *dot = std::strrchr(base, '.');
    int ext = dot && len - (dot - base) <= 16 ? static_cast<int>(len - (dot - base)) : 0;
    for (int i = 0; i < len && n < limit; ++i) {
        if (len > limit && i == limit - ext) i = len - ext;
        unsigned char c = static_cast<unsigned char>(base[i]);
        out[n++] = (c < 0x20 || c == 0x7F) ? '_' : static_cast<char>(c);
    }
    out[n] = '\0';
    return n == 0 ? 1 : 0;
}

void DownloadFolder(char *out, int size) {
    const char *env = std::getenv("TALVERO_DOWNLOADS");
    if (env && *env) {
        std::snprintf(out, size, "%s", env);
        return;
    }
    const char *slash = std::strrchr(data_file_path, '/');
    if (!slash) std::snprintf(out, size, "downloads");
    else std::snprintf(out, size, "%.*s/downloads", static_cast<int>(slash - data_file_path), data_file_path);
}

int ZmodemTransfer(int kind) {
    static uint16_t saved[pc::kScreenCells];
    uint8_t row, col, start, end;
    std::memcpy(saved, scr_address, sizeof saved);
    zm_after_len = zm_after_pos = 0;
    pc::bios_get_cursor(origdpage, row, col, start, end);
    int result = 1;

    const int download = kind == ZM_SEND;
    char path[PATH_SIZE * 2] = "";
    char folder[PATH_SIZE * 2], work[PATH_SIZE * 3] = "";
    int go = 1;
    if (!download && AskUploadPath(path, sizeof path) != 0) {
        SendCancel();
        Settle(1, 1000, 10000);
        go = 0;
    }
    if (go) {
        DrawBox(download ? "ZMODEM download" : "ZMODEM upload");
        BoxMessage("Esc aborts");
        if (download) {
            DownloadFolder(folder, sizeof folder);
            if (pc::dos_mkdir(folder) != 0 || pc::dos_mktemp_dir(folder, ".talvero-rz.", work, sizeof work) != 0) {
                BoxMessage("Cannot write to the download folder");
                SendCancel();
                Settle(1, 1000, 10000);
                go = 0;
            }
        }
    }
    if (go) {
        // What began the session, and what followed it into the ring, is the
        // program's to read first.
        static uint8_t first[1100];
        int n = 0;
        for (int i = 0; i < 5; ++i) first[n++] = zm_prefix[i];
        first[n++] = download ? '0' : '1';
        for (int word; n < static_cast<int>(sizeof first) && (word = Read_char()) != -2;)
            first[n++] = static_cast<uint8_t>(word & 0xFF);

        const char *rz[] = {"rz", "-b", "-Z", "-R", "-p", "-u", "-vvv", nullptr};
        const char *sz[] = {"sz", "-b", "-vv", path, nullptr};
        release_vects();
        int started = pc::exec_start(gp_port_info->port, download ? rz : sz, download ? work : ".", first,
                                     static_cast<std::size_t>(n));
        int not_installed = started != 0 && errno == ENOENT;
        t_progress progress{};
        int aborted = 0;
        uint32_t began = NowMs();
        if (started == 0) {
            while (pc::exec_run(200)) {
                TakeProgress(&progress);
                ShowProgress(&progress, began);
                if (KeyReady() && ReadKey() == KEY_ESC) {
                    aborted = 1;
                    pc::exec_stop();
                    break;
                }
            }
            TakeProgress(&progress);
            ShowProgress(&progress, began);
        }
        int lost = started == 0 && pc::exec_carrier_lost();
        int ok = started == 0 && !aborted && !lost && pc::exec_status() == 0;
        setvects();
        if (ok) zm_after_len = static_cast<int>(pc::exec_take_unread(zm_after, sizeof zm_after));
        if (!ok && !lost) SendCancel();

        char landed[NAME_MAX + 8] = "", message[256], shown[64];
        if (download && work[0])
            MoveDownloads(work, folder, ok, progress.name, landed, sizeof landed);
        Printable(progress.name, shown, 40);
        if (not_installed) std::snprintf(message, sizeof message, "ZMODEM transfers need lrzsz");
        else if (started != 0) std::snprintf(message, sizeof message, "The transfer cannot be started");
        else if (ok) std::snprintf(message, sizeof message, "Done: %s", download ? landed : shown);
        else if (progress.refused) std::snprintf(message, sizeof message, "Refused: the name %s", shown);
        else if (aborted) std::snprintf(message, sizeof message, "Aborted%s%s", download && landed[0] ? ": kept " : "",
                                       download ? landed : "");
        else if (lost) std::snprintf(message, sizeof message, "Carrier lost");
        else std::snprintf(message, sizeof message, "Failed: %.40s", progress.last);
        if (not_installed) {
            // The one-line message alone, in the box's colours.
            std::memcpy(scr_address, saved, sizeof saved);
            ScrPrintf(BOX_TOP, BOX_LEFT, CharRun('\xDA', '\xC4', INNER, '\xBF'), FRAME);
            BoxRow(BOX_TOP + 1, message, nullptr);
            ScrPrintf(BOX_TOP + 2, BOX_LEFT, CharRun('\xC0', '\xC4', INNER, '\xD9'), FRAME);
        } else {
            BoxMessage(message);
        }
        if (!lost) {
            if (ok) Settle(0, 1000, 1000);
            else Settle(1, 1000, 10000);
            if (not_installed || !ok) Delay(1500);
        }
        result = ok ? 0 : 1;
    }
    std::memcpy(scr_address, saved, sizeof saved);
    pc::bios_set_cursor_pos(origdpage, row, col);
    return result;
}
