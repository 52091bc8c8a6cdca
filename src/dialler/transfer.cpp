#include "dialler/transfer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dialler/downloads.h"
#include "dialler/kermit_guard.h"
#include "dialler/transfer_box.h"
#include "dialler/transfer_progress.h"
#include "dialler/zmodem_end.h"
#include "dialler/zmodem_watch.h"
#include "pc/bios/dos.h"
#include "pc/bios/dos_dir.h"
#include "pc/bios/keyboard.h"
#include "pc/bios/video.h"
#include "pc/exec/port_program.h"
#include "pc/machine.h"
#include "screen/box.h"
#include "screen/editor.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/services.h"
#include "serial/comm.h"
#include "serial/comm_low.h"
#include "talvero.h"

const char PATH_ARG[] = "";
const char NAME_ARG[] = "";

namespace {

// lrzsz: restricted (no name outside the folder, no hidden one), never
// replacing a file, upper-case names kept; the -v levels give the progress.
const char *const rz_args[] = {"rz", "-b", "-Z", "-R", "-p", "-u", "-vvv", nullptr};
const char *const sz_args[] = {"sz", "-b", "-vv", PATH_ARG, nullptr};
const char *const rb_args[] = {"rb", "-b", "-R", "-p", "-u", "-vv", nullptr};
const char *const sb_args[] = {"sb", "-b", "-vv", PATH_ARG, nullptr};
const char *const rx_args[] = {"rx", "-b", "-c", "-vv", NAME_ARG, nullptr};
const char *const sx_args[] = {"sx", "-b", "-vv", PATH_ARG, nullptr};
const char *const sx1k_args[] = {"sx", "-b", "-k", "-vv", PATH_ARG, nullptr};
// gkermit on standard input and output (-X), binary, a broken-off file kept;
// the far end's names reach it only once the guard has passed them.
const char *const gkermit_receive[] = {"gkermit", "-X", "-i", "-K", "-r", nullptr};
const char *const gkermit_send[] = {"gkermit", "-X", "-i", "-s", PATH_ARG, nullptr};

t_kermit_guard kermit_guard;

uint32_t NowMs() { return pc::now_ms(); }

void SendCancel(const t_protocol *proto) {
    uint8_t cancel[64 * 3 * 48];
    int n = proto->kermit ? KermitError("Cancelled", kermit_guard.seq, cancel, sizeof cancel) : 16;
    if (!proto->kermit) {
        std::memset(cancel, 0x18, 8);
        std::memset(cancel + 8, 0x08, 8);
    }
    pc::line_write(cancel, static_cast<size_t>(n));
}

// Waits while the far end still sends, for `most` ms or until it has been
// quiet for `quiet` ms; what it sent stays on the line for the terminal.
// After a cancel (`after_cancel`) only what follows the last CAN (with
// Kermit, the last packet) is kept: before it lies the rest of the session,
// after it what the board says next.
void Settle(const t_protocol *proto, int after_cancel, uint32_t quiet, uint32_t most) {
    static uint8_t kept[16384];
    int kept_len = 0, in_packet = 0;
    uint32_t start = NowMs(), last = start;
    size_t seen = pc::line_waiting();
    while (pc::line_carrier()) {
        uint32_t now = NowMs();
        if (now - start >= most || now - last >= quiet) break;
        size_t waiting = pc::line_waiting();
        if (waiting == seen && (!after_cancel || waiting == 0)) {
            Delay(5);
            continue;
        }
        last = now;
        seen = waiting;
        if (!after_cancel) continue;
        uint8_t chunk[512];
        for (size_t n = pc::line_read(chunk, sizeof chunk), i = 0; i < n; ++i) {
            uint8_t ch = chunk[i];
            if (proto->kermit) {
                // A packet runs from its SOH to the line end after it.
                if (ch == 0x01) kept_len = 0, in_packet = 1;
                else if (in_packet) in_packet = ch != '\r' && ch != '\n';
                else if (kept_len < static_cast<int>(sizeof kept)) kept[kept_len++] = ch;
                continue;
            }
            int header = kept_len >= 2 && kept[kept_len - 1] == '*' && kept[kept_len - 2] == '*';
            if (ch == 0x18 && !header) kept_len = 0;  // a new session's start is kept
            else if (kept_len < static_cast<int>(sizeof kept)) kept[kept_len++] = ch;
        }
        seen = 0;
    }
    if (after_cancel) pc::line_give_back(kept, static_cast<size_t>(kept_len));
}

// The prompt for the upload's path (a file that exists) or the name a
// download is stored under (a safe name, in `path`): 0, or 1 on Esc.
int AskName(const t_protocol *proto, int download, char *path, int size) {
    char title[64];
    std::snprintf(title, sizeof title, download ? "%s download: the far end sends a file"
                                                : "%s upload: the far end waits for a file", proto->name);
    TransferBox(title);
    TransferBoxRow(TB_TOP + 2, download ? "Name to store it under:" : "Path of the file to send:", nullptr);
    const char *hint = download ? "Enter receives, Esc cancels" : "Enter sends, Esc cancels";
    TransferBoxMessage(hint);
    char field[TB_INNER - 1];
    static const char blanks[] = "                                              ";  // 46
    ScrPrintf(TB_TOP + 3, TB_LEFT + 2, blanks, attr_su);
    for (;;) {
        int key = ScrGets(TB_TOP + 3, TB_LEFT + 2, TB_INNER - 2, attr_su, field);
        CursOff();
        if (key == KEY_ESC) return 1;
        if (key != KEY_ENTER && key != KEY_F5) continue;
        char *s = field;
        while (*s == ' ') ++s;
        for (char *e = s + std::strlen(s); e > s && e[-1] == ' ';) *--e = '\0';
        if (download) {
            if (*s && SafeName(s, path, size) == 0) return 0;
            TransferBoxMessage(hint);
            continue;
        }
        if (*s && pc::dos_exists(s)) {
            std::snprintf(path, size, "%s", s);
            return 0;
        }
        TransferBoxMessage(download ? hint : "No such file; Enter sends, Esc cancels");
    }
}

// The program's arguments, PATH_ARG and NAME_ARG replaced by `path`.
void Arguments(const char *const *args, const char *path, const char **out, int size) {
    int n = 0;
    for (; args[n] && n < size - 1; ++n) out[n] = args[n] == PATH_ARG || args[n] == NAME_ARG ? path : args[n];
    out[n] = nullptr;
}

int AsksName(const char *const *args) {
    for (; *args; ++args)
        if (*args == NAME_ARG) return 1;
    return 0;
}

long GuardKermit(void *, const uint8_t *waiting, size_t count) { return KermitGuard(&kermit_guard, waiting, count); }

long ScreenEnd(void *context, const uint8_t *waiting, size_t count) {
    return static_cast<long>(static_cast<const t_session_end *>(context)->screen(waiting, count, NowMs()));
}

t_zm_end zmodem_end;
void ZmodemEndReset() { ZmEndReset(&zmodem_end); }
size_t ZmodemEndScreen(const uint8_t *waiting, size_t count, uint32_t now_ms) {
    return ZmEndScreen(&zmodem_end, waiting, count, now_ms);
}
int ZmodemEndOver(uint32_t now_ms) { return ZmEndOver(&zmodem_end, now_ms); }
const t_session_end zmodem_session_end = {ZmodemEndReset, ZmodemEndScreen, ZmodemEndOver};

long FileSize(const char *path) {
    int fd = pc::dos_open(path, pc::OpenMode::read_only);
    if (fd < 0) return -1;
    long size = pc::dos_filelength(fd);
    pc::dos_close(fd);
    return size;
}

struct t_outcome {
    int started;  // 0 when the program ran
    int not_installed, aborted, lost, refused, over, ok;
};

// Runs the program on the lent line with `first` ahead of what comes, the box
// following its progress; Esc aborts. A receiver that does not say how far
// it is (`dir` its folder) is followed by the size of its file.
t_outcome RunProgram(const t_protocol *proto, const char *const *argv, const char *dir, int download,
                     const uint8_t *first, int n, t_progress *progress) {
    t_outcome o{};
    KermitGuardReset(&kermit_guard);
    // The receiver's session may end on the far end's side before it does.
    const t_session_end *end = download ? proto->end : nullptr;
    if (end) end->reset();
    if (proto->kermit) pc::exec_screen(GuardKermit, nullptr);
    else if (end) pc::exec_screen(ScreenEnd, const_cast<t_session_end *>(end));
    o.started = pc::exec_start(argv, dir, first, static_cast<size_t>(n));
    o.not_installed = o.started != 0 && errno == ENOENT;
    uint32_t began = NowMs();
    char text[1024];
    for (int more = o.started == 0; more;) {
        more = pc::exec_run(200);
        // Its files are whole: what it would still send would reach the far
        // end's shell, what the far end says now is the terminal's.
        if (more && end && end->over(NowMs())) {
            o.over = 1;
            pc::exec_end_session();
            more = 0;
        }
        // The run has looked for keys: one waits, or its time is up. Asking
        // again would wait for news, and a quiet line brings none.
        if (more && pc::bios_next_key() != 0 && ReadKey() == KEY_ESC) {
            o.aborted = 1;
            pc::exec_stop();
            more = 0;
        }
        for (size_t got; (got = pc::exec_take_messages(text, sizeof text)) > 0;) ProgressFeed(progress, text, got);
        if (kermit_guard.name[0]) std::snprintf(progress->name, sizeof progress->name, "%s", kermit_guard.name);
        char file[PATH_SIZE * 4];
        if (download && progress->total == 0 && progress->name[0] &&
            std::snprintf(file, sizeof file, "%s/%s", dir, progress->name) < static_cast<int>(sizeof file)) {
            long size = FileSize(file);
            if (size >= 0) progress->bytes = size;
        }
        TransferBoxProgress(progress, NowMs() - began);
    }
    o.lost = o.started == 0 && pc::exec_carrier_lost();
    o.refused = o.started == 0 && pc::exec_refused();
    o.ok = o.started == 0 && !o.aborted && !o.lost && !o.refused && (o.over || pc::exec_status() == 0);
    return o;
}

void Outcome(const t_protocol *proto, const t_outcome &o, int download, const t_progress &progress,
             const char *landed, char *message, int size) {
    char shown[64];
    Printable(progress.name, shown, 40);
    if (o.not_installed) std::snprintf(message, size, "%s", proto->missing);
    else if (o.started != 0) std::snprintf(message, size, "The transfer cannot be started");
    else if (o.ok) std::snprintf(message, size, "Done: %s", download ? landed : shown);
    else if (progress.refused || o.refused) std::snprintf(message, size, "Refused: the name %s", shown);
    else if (o.aborted) std::snprintf(message, size, "Aborted%s%s", download && landed[0] ? ": kept " : "",
                                      download ? landed : "");
    else if (o.lost) std::snprintf(message, size, "Carrier lost");
    else std::snprintf(message, size, "Failed: %.40s", progress.last);
}

}  // namespace

const t_protocol zmodem_protocol = {"ZMODEM", rz_args, sz_args, "ZMODEM transfers need lrzsz", 0,
                                     &zmodem_session_end};
namespace {
const t_protocol ymodem = {"YMODEM", rb_args, sb_args, "YMODEM transfers need lrzsz", 0, nullptr};
const t_protocol xmodem = {"XMODEM", rx_args, sx_args, "XMODEM transfers need lrzsz", 0, nullptr};
const t_protocol xmodem_1k = {"XMODEM-1K", rx_args, sx1k_args, "XMODEM transfers need lrzsz", 0, nullptr};
const t_protocol kermit = {"Kermit", gkermit_receive, gkermit_send, "Kermit transfers need gkermit", 1, nullptr};
}  // namespace
const t_protocol *const protocols[] = {&zmodem_protocol, &ymodem, &xmodem, &xmodem_1k, &kermit};
const int protocol_count = sizeof protocols / sizeof protocols[0];

int RunTransfer(const t_protocol *proto, int download, const uint8_t *start, int start_len) {
    static uint16_t saved[pc::kScreenCells];
    uint8_t row, col, shape_start, shape_end;
    std::memcpy(saved, scr_address, sizeof saved);
    pc::bios_get_cursor(origdpage, row, col, shape_start, shape_end);

    // The line is the transfer's from here: what the driver received, then
    // what the UART holds, then what comes, all wait for the program.
    static uint8_t first[1100];
    int n = 0;
    for (int i = 0; i < start_len && n < static_cast<int>(sizeof first); ++i) first[n++] = start[i];
    for (int word; n < static_cast<int>(sizeof first) && (word = Read_char()) != -2;)
        first[n++] = static_cast<uint8_t>(word & 0xFF);
    pc::line_lend(gp_port_info->port);
    release_vects();
    for (int word; n < static_cast<int>(sizeof first) && (word = Read_char()) != -2;)
        first[n++] = static_cast<uint8_t>(word & 0xFF);

    int result = 1;
    char path[PATH_SIZE * 2] = "", folder[PATH_SIZE * 2], work[PATH_SIZE * 3] = "", title[64];
    int go = 1;
    if ((!download || AsksName(proto->receive)) && AskName(proto, download, path, sizeof path) != 0) go = 0;
    if (go) {
        std::snprintf(title, sizeof title, "%s %s", proto->name, download ? "download" : "upload");
        TransferBox(title);
        TransferBoxMessage("Esc aborts");
        if (download) {
            DownloadFolder(folder, sizeof folder);
            if (pc::dos_mkdir(folder) != 0 || pc::dos_mktemp_dir(folder, ".talvero-rz.", work, sizeof work) != 0) {
                TransferBoxMessage("Cannot write to the download folder");
                go = 0;
            }
        }
    }
    if (!go) {
        SendCancel(proto);
        Settle(proto, 1, 1000, 10000);
    } else {
        const char *argv[16];
        Arguments(download ? proto->receive : proto->send, path, argv, 16);
        t_progress progress{};
        if (download) {
            std::snprintf(progress.name, sizeof progress.name, "%s", path);
        } else {
            const char *slash = std::strrchr(path, '/');
            std::snprintf(progress.name, sizeof progress.name, "%s", slash ? slash + 1 : path);
            progress.total = FileSize(path);
        }
        t_outcome o = RunProgram(proto, argv, download ? work : ".", download, first, n, &progress);
        if (o.ok) pc::exec_hand_back_unread();
        if (!o.ok && !o.lost) SendCancel(proto);

        char landed[128] = "", message[256];
        if (download && work[0]) MoveDownloads(work, folder, o.ok, progress.name, landed, sizeof landed);
        Outcome(proto, o, download, progress, landed, message, sizeof message);
        if (o.not_installed) {
            std::memcpy(scr_address, saved, sizeof saved);
            TransferBoxAlone(message);  // the one-line message alone, in the box's colours
        } else {
            TransferBoxMessage(message);
        }
        if (!o.lost) {
            if (o.ok) Settle(proto, 0, 1000, 1000);
            else Settle(proto, 1, 1000, 10000);
            if (o.not_installed || !o.ok) Delay(1500);
        }
        result = o.ok ? 0 : 1;
    }
    // The driver first, then the line: nothing reaches the UART before the
    // driver is there to take it.
    setvects();
    pc::line_return();
    std::memcpy(scr_address, saved, sizeof saved);
    pc::bios_set_cursor_pos(origdpage, row, col);
    return result;
}

int ZmodemTransfer(int kind) {
    uint8_t header[ZM_HEADER_LEN];
    ZmWatchHeader(kind, header);
    return RunTransfer(&zmodem_protocol, kind == ZM_SEND, header, ZM_HEADER_LEN);
}

namespace {

constexpr int PK_TOP = 8, PK_LEFT = 28, PK_INNER = 22;
constexpr int FRAME = 0x4E00;  // as the transfer box

// The protocol picker: the entry's index, or -1 on Esc.
int PickProtocol(int download) {
    static const char keys[] = "ZYX1K";  // a key for each entry, in the table's order
    BoxTop(PK_TOP, PK_LEFT, PK_INNER, FRAME);
    BoxLine(PK_TOP + 1, PK_LEFT, PK_INNER, download ? "Download with:" : "Upload with:", 1, FRAME);
    BoxDivider(PK_TOP + 2, PK_LEFT, PK_INNER, FRAME);
    int last = PK_TOP + 3 + protocol_count;
    BoxLine(last, PK_LEFT, PK_INNER, "Enter picks, Esc back", 1, FRAME);
    BoxBottom(last + 1, PK_LEFT, PK_INNER, FRAME);
    int at = 0;
    for (;;) {
        for (int i = 0; i < protocol_count; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, " %c  %-*s", keys[i], PK_INNER - 6, protocols[i]->name);
            BoxLine(PK_TOP + 3 + i, PK_LEFT, PK_INNER, "", 1, FRAME);
            ScrPrintf(PK_TOP + 3 + i, PK_LEFT + 1, line, i == at ? attr_su : FRAME);
        }
        uint16_t key = ReadKey();
        char c = static_cast<char>(key & 0xFF);
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (key == KEY_ESC) return -1;
        if (key == KEY_ENTER) return at;
        if (key == KEY_UP) at = (at + protocol_count - 1) % protocol_count;
        else if (key == KEY_DOWN) at = (at + 1) % protocol_count;
        else if (key == KEY_HOME) at = 0;
        else if (key == KEY_END) at = protocol_count - 1;
        else if (c && std::strchr(keys, c)) return static_cast<int>(std::strchr(keys, c) - keys);
    }
}

}  // namespace

int HandTransfer(int download) {
    static uint16_t saved[pc::kScreenCells];
    uint8_t row, col, shape_start, shape_end;
    std::memcpy(saved, scr_address, sizeof saved);
    pc::bios_get_cursor(origdpage, row, col, shape_start, shape_end);
    CursOff();
    int pick = PickProtocol(download);
    std::memcpy(scr_address, saved, sizeof saved);
    pc::bios_set_cursor_pos(origdpage, row, col);
    if (pick < 0) return 1;
    return RunTransfer(protocols[pick], download, nullptr, 0);
}
