#include "dialler/modem_command.h"

#include <cstring>

#include "pc/board/ports.h"
#include "records/record.h"
#include "screen/services.h"
#include "serial/comm_low.h"
#include "talvero.h"

void Command(char *out, const char *setting, const char *line_end) {
    CopyField(out, setting, sizeof setup->dial_str);
    std::strcat(out, line_end);
}

void SendCommand(const char *command) {
    for (const char *p = command; *p; ++p) {
        pc::outportb(static_cast<uint16_t>(gp_port_info->base_address + THR), static_cast<uint8_t>(*p));
        Delay(25);
    }
}
