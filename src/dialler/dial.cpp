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

    // Carrier or a key, whichever comes first; the modem's replies stay in the
    // receive ring for the terminal to show.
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
    }

    ClearScreen();
    CursOff();
    ShowWorkingScreen();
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
