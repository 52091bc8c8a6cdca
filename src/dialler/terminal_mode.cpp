#include "dialler/terminal_mode.h"

#include <cstring>

#include "dialler/capture.h"
#include "dialler/grab.h"
#include "dialler/modem_command.h"
#include "dialler/overlay.h"
#include "dialler/scrollback.h"
#include "dialler/transfer.h"
#include "dialler/zmodem_watch.h"
#include "pc/bios/key_sequences.h"
#include "pc/bios/keyboard.h"
#include "pc/bios/video.h"
#include "pc/machine.h"
#include "screen/keys.h"
#include "screen/services.h"
#include "serial/comm.h"
#include "serial/comm_low.h"
#include "talvero.h"

namespace {

// What one terminal run keeps of the received stream for the cursor request.
struct t_terminal {
    char instr[384];
    int ctr;
    char ansistr[10];
    int ansi_found;
};

// One received character on its way to the console.
void ShowReceived(t_terminal *t, uint8_t ch) {
    static const char request[] = "\x1b[6n";
    StdoutPutc(static_cast<char>(ch));
    CaptureByte(ch);
    if (t->ansi_found == 0) {
        t->instr[t->ctr] = static_cast<char>(ch);
        t->instr[t->ctr + 1] = '\0';
        ++t->ctr;
        if (std::strstr(t->instr, request)) {
            for (int i = 0; i < 9; ++i) Send_char(static_cast<uint8_t>(t->ansistr[i]));
            t->ansi_found = 1;
        }
        if (t->ctr == 382) t->ctr = 0;
    }
    if (ch == 0x0C) StdoutWrite("\x1b[2J");
}

// The watch for a ZMODEM start in what the far end sends, for one call.
t_zm_watch watch;

// The receiving half of a pass: the ZMODEM kind seen; `*took` 1 when a byte
// came.
int ReceivePass(t_terminal *t, int key_held, int *took) {
    uint8_t show[8];
    int shown = 0;
    int kind = ZM_NONE;
    *took = 0;
    int word = Read_char();
    if (word != -2) {
        *took = 1;
        kind = ZmWatchByte(&watch, static_cast<uint8_t>(word & 0xFF), pc::now_ms(), show, &shown);
    } else {
        CaptureFlush();
        // Held bytes are let go after a moment, so the loop may not
        // sleep until the next key or character while it holds some.
        if (ZmWatchRelease(&watch, pc::now_ms(), show, &shown) == ZM_HELD || key_held) Delay(1);
    }
    for (int i = 0; i < shown; ++i) ShowReceived(t, show[i]);
    return kind;
}

// Receiving while the scrollback or a box is shown over the screen.
t_terminal *pumped;
int pumped_kind = ZM_NONE;  // a transfer the far end began meanwhile

int Pump() {
    int took;
    int kind = ReceivePass(pumped, 0, &took);
    if (kind == ZM_SEND || kind == ZM_RECEIVE) {
        pumped_kind = kind;
        return 2;
    }
    if (gp_port_info->dcd_state == 0) return 2;
    return took;
}

// A short box over the screen, gone after a moment or at the next key.
void ShowBox(const char *title, const char *text) {
    OverlayBegin();
    const char *lines[] = {text};
    OverlayBox(title, lines, 1);
    uint16_t key;
    OverlayKey(Pump, 1500, 0, &key);
    OverlayEnd();
}

void ShowHelp() {
    static const char *const lines[] = {
        "Alt-B   scrollback: PgUp PgDn Up Down Home End,",
        "        / search, N next, Esc back",
        "Alt-L   capture to TALVERO.CAP on / off",
        "Alt-G   screen grab to GRABnnnn.ANS and .TXT",
        "Alt-U   upload a file, Alt-D download one:",
        "        ZMODEM YMODEM XMODEM XMODEM-1K Kermit",
        "Alt-H   hang up",
        "F10     end the terminal",
        "Alt-Z   this box; any key goes on",
    };
    OverlayBegin();
    OverlayBox("Terminal keys", lines, static_cast<int>(sizeof lines / sizeof lines[0]));
    uint16_t key;
    OverlayKey(Pump, 0, 1, &key);
    OverlayEnd();
}

// The terminal's own keys, one dispatch for all of them; 0 for any other key.
int TerminalKey(uint16_t key) {
    char message[160];
    if (key == KEY_ALT_B) {
        ScrollbackView(Pump);
    } else if (key == KEY_ALT_L) {
        CaptureToggle(message, sizeof message);
        ShowBox("Capture", message);
    } else if (key == KEY_ALT_G) {
        GrabScreen(scr_address, pc::bios_blink(), message, sizeof message);
        ShowBox("Screen grab", message);
    } else if (key == KEY_ALT_U || key == KEY_ALT_D) {
        HandTransfer(key == KEY_ALT_D);
    } else if (key == KEY_ALT_Z) {
        ShowHelp();
    } else {
        return 0;
    }
    return 1;
}

int Communicate(t_terminal &t) {
    int break_flag = 0;
    int carrier_lost = 0;
    uint8_t ch;
    char hangup_str[64];
    volatile uint16_t *dcd = &gp_port_info->dcd_state;
    // F10 and Alt-H never wait behind a paste: the keyboard puts them first,
    // and they are taken even while the line takes nothing.
    static const uint16_t call_keys[] = {KEY_F10, KEY_ALT_H};
    pc::set_urgent_keys(call_keys, 2);
    while (break_flag == 0) {
        // A paste outruns the line: its keys wait in the keyboard buffer
        // until the transmit ring has room, rather than being dropped.
        int key_held = 0;
        if (KeyReady()) {
            uint16_t next = pc::bios_next_key();
            if (Send_full() && next != KEY_F10 && next != KEY_ALT_H) {
                key_held = 1;
            } else {
                uint16_t key = ReadKey();
                ch = static_cast<uint8_t>(key & 0xFF);
                if (key == KEY_ALT_H) {
                    Command(hangup_str, setup->hangup_str, "\r");  // no LF here
                    SendCommand(hangup_str);
                    Send_char(ch);
                } else if (key == KEY_F10) {
                    break_flag = 1;
                    pc::keyboard_flush();  // the rest of a paste is not for the working screen
                } else if (TerminalKey(key)) {
                    // shown over the screen while receiving went on
                } else if (const char *sequence = pc::key_sequence(key)) {
                    // TALVERO_KEYS=ansi: the key as the far end's TERM=ansi reads it.
                    for (const char *p = sequence; *p; ++p) Send_char(static_cast<uint8_t>(*p));
                } else {
                    Send_char(ch);
                }
            }
        }
        // A transfer the far end began while a view was shown starts before
        // anything more is read.
        int kind = pumped_kind, took;
        pumped_kind = ZM_NONE;
        if (kind == ZM_NONE) kind = ReceivePass(&t, key_held, &took);
        if (kind == ZM_SEND || kind == ZM_RECEIVE) ZmodemTransfer(kind);
        if (*dcd == 0) {
            carrier_lost = 1;
            pc::keyboard_flush();  // a paste the line never took was for the far end
            break;
        }
    }
    pc::set_urgent_keys(nullptr, 0);
    return carrier_lost;
}

}  // namespace

int ModemCommunicate() {
    t_terminal t;
    t.ctr = 0;
    t.ansi_found = 0;
    std::memcpy(t.ansistr, "\x1b[25;01R\r", 10);
    ZmWatchReset(&watch);
    ClearScreen();
    StdoutWrite("Hit F10 to exit\n\n");
    pumped = &t;
    pumped_kind = ZM_NONE;
    ScrollbackOpen();
    int result = Communicate(t);
    ScrollbackClose();
    CaptureEnd();
    // The far end may have switched bit 7 to bright backgrounds; the
    // system's own screens blink with it.
    pc::bios_set_blink(true);
    return result;
}
