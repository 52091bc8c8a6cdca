// The process: attaches the stand-in PC to the terminal and runs the system on it.
#include <cstdio>
#include <string>

#include "pc/links/com_config.h"
#include "pc/machine.h"
#include "pc/bios/process.h"
#include "pc/host/tty_host.h"
#include "shell/talvero.h"

int main(int argc, char *argv[]) {
    // What the COM ports are joined to is settled before anything is shown.
    if (int code = pc::configure_com_ports(); code != 0) return code;
    std::unique_ptr<pc::Host> host = pc::make_terminal_host();
    pc::machine_start(*host, pc::make_com_links());
    int code = 0;
    try {
        talvero_main(argc, argv);
    } catch (const pc::ProcessExit &exit) {
        code = exit.code;
    }
    pc::machine_stop();
    // The refusal of the display is on standard output; why, and what to do,
    // on standard error.
    if (code == 10) {
        std::string why = pc::terminal_refusal(*host);
        if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
    }
    host.reset();
    return code;
}
