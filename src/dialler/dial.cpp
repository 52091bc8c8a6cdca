#include "dialler/dial.h"

#include <cstring>

#include "dialler/modem_command.h"
#include "dialler/terminal_mode.h"
#include "pc/bios/memory.h"
#include "records/record.h"
#include "screen/screen.h"
#include "screen/services.h"
#include "serial/comm.h"
#include "serial/comm_low.h"
#include "shell/message.h"
#include "shell/working_screen.h"
#include "talvero.h"

namespace {

void ReleasePort() {
    pc::mem_free(gp_port_info);
    gp_port_info = nullptr;
}

// The result codes of a call that did not come about, in words and, after
// ATV0, as digits.
struct t_failed_call {
    const char *word;
    char digit;
};
const t_failed_call failed_calls[] = {
    {"NO CARRIER", '3'}, {"ERROR", '4'}, {"NO DIALTONE", '6'}, {"BUSY", '7'}, {"NO ANSWER", '8'},
};

// The result of a failed call among the lines the modem has sent, read from
// the receive ring without taking anything; 0 when there is none. A result
// is a whole line of its own: the dial command's echo or a word inside other
// text is not one.
const char *FailedCall(const t_port_info *p) {
    char line[16];
    int length = 0;
    int too_long = 0;
    uint16_t head = p->rx_head;
    for (uint16_t at = p->rx_tail; at != head; at = static_cast<uint16_t>(at + 2 >= 2048 ? 0 : at + 2)) {
        char ch = static_cast<char>(p->a_receive_buffer[at]);
        if (ch != '\r' && ch != '\n') {
            if (length < static_cast<int>(sizeof line) - 1) line[length++] = ch;
            else too_long = 1;
            continue;
        }
        line[length] = '\0';
        if (length > 0 && !too_long) {
            for (const t_failed_call &f : failed_calls) {
                if (std::strcmp(line, f.word) == 0 || (length == 1 && line[0] == f.digit)) return f.word;
            }
        }
        length = 0;
        too_long = 0;
    }
    return nullptr;
}

// The &D2 hang-up: with DTR down the modem ends the call and takes the
// commands that follow as commands, where with the call up they would reach
// the far end as typed text. RTS and OUT2 stay as they are.
void DropCarrier() {
    volatile uint16_t *dcd = &gp_port_info->dcd_state;
    if (*dcd == 0) return;
    drop_dtr();
    for (int waited = 0; *dcd == 1 && waited < 2000; waited += 10) Delay(10);
}

}  // namespace

int DialPhone() {
    char dial_phone_number[128];
    char hangup_str[64];
    char reset_str[64];

    gp_port_info = static_cast<t_port_info *>(pc::mem_calloc(sizeof(t_port_info)));
    if (!gp_port_info) {
        ScrPrintf(10, 26, " Memory Allocation Error  ", 0x9C00);
        return 1;
    }
    ScrPrintf(18, 30, "Dial", 0x9E00);
    // Only COM1 to COM4 have a UART and a line to install the driver on.
    if (setup->comm_port < 1 || setup->comm_port > 4 ||
        setport(static_cast<uint8_t>('0' + setup->comm_port)) != 0) {
        ReleasePort();
        ShowMessagePause("No such Comm Port: set 1 to 4");
        return 0;
    }
    setvects();

    Command(dial_phone_number, setup->dial_str, "");
    size_t length = std::strlen(dial_phone_number);
    CopyField(dial_phone_number + length, currec->phone, sizeof currec->phone);
    std::strcat(dial_phone_number, "\r\n");
    SendCommand(dial_phone_number);

    // Carrier, a key or the modem's word that the call failed, whichever
    // comes first; the modem's replies stay in the receive ring for the
    // terminal to show.
    volatile uint16_t *dcd = &gp_port_info->dcd_state;
    for (;;) {
        if (*dcd == 1) {
            ModemCommunicate();
            break;
        }
        if (KeyReady()) {
            ReadKey();
            break;
        }
        if (const char *word = FailedCall(gp_port_info)) {
            char message[32];
            std::strcpy(message, "Call failed: ");
            std::strcat(message, word);
            ShowMessage(message);
            Delay(2000);
            break;
        }
    }

    ClearScreen();
    CursOff();
    ShowWorkingScreen();
    DropCarrier();
    Command(hangup_str, setup->hangup_str, "\r\n");
    SendCommand(hangup_str);
    Delay(300);
    Command(reset_str, setup->reset_str, "\r\n");
    SendCommand(reset_str);
    reset_vects();
    ReleasePort();
    ScrPrintf(18, 30, "Dial", 0x1E00);
    return 0;
}
