#include "dialler/terminal_mode.h"

#include <cstring>

#include "dialler/dial.h"
#include "screen/keys.h"
#include "screen/services.h"
#include "serial/comm.h"
#include "serial/comm_low.h"
#include "talvero.h"

// Whether `Send_char` would drop a character now.
static int TransmitRingFull() {
    uint16_t next_head = static_cast<uint16_t>(gp_port_info->tx_head + 1);
    if (next_head >= 1024) next_head = 0;
    return next_head == gp_port_info->tx_tail;
}

int ModemCommunicate() {
    char instr[384];
    int ctr = 0;
    char ansistr[10];
    int ansi_found = 0;
    int break_flag = 0;
    uint8_t ch;
    char hangup_str[64];
    const char request[] = "\x1b[6n";

    std::memcpy(ansistr, "\x1b[25;01R\r", 10);
    ClearScreen();
    StdoutWrite("Hit F10 to exit\n\n");
    volatile uint16_t *dcd = &gp_port_info->dcd_state;
    while (break_flag == 0) {
        // A paste outruns the line: its keys wait in the keyboard buffer
        // until the transmit ring has room, rather than being dropped.
        int key_held = 0;
        if (KeyReady()) {
            if (TransmitRingFull()) {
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
                } else {
                    Send_char(ch);
                }
            }
        }
        int word = Read_char();
        if (word != -2) {
            ch = static_cast<uint8_t>(word & 0xFF);
            StdoutPutc(static_cast<char>(ch));
            if (ansi_found == 0) {
                instr[ctr] = static_cast<char>(ch);
                instr[ctr + 1] = '\0';
                ++ctr;
                if (std::strstr(instr, request)) {
                    for (int i = 0; i < 9; ++i) Send_char(static_cast<uint8_t>(ansistr[i]));
                    ansi_found = 1;
                }
                if (ctr == 382) ctr = 0;
            }
            if (ch == 0x0C) StdoutWrite("\x1b[2J");
        } else if (key_held) {
            Delay(1);
        }
        if (*dcd == 0) return 1;
    }
    return 0;
}
