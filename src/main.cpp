// The process: attaches the stand-in PC to the terminal and runs the system on it.
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/links/com_config.h"
#include "pc/machine.h"
#include "pc/bios/process.h"
#include "pc/host/tty_host.h"
#include "shell/talvero.h"

#ifndef TALVERO_VERSION
#define TALVERO_VERSION "unknown"
#endif

namespace {

constexpr const char *kUsage =
    "Usage: talvero [/R]\n"
    "A phone book for the text console, with a modem dialler and a terminal.\n"
    "It needs a terminal of at least 80 x 25 and keeps its books in its own\n"
    "directory (the current one when started by name from PATH).\n"
    "\n"
    "  /R          start on the record shown at the last end, and keep each\n"
    "              book's place while switching between the two books\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "TALVERO_COM1 ... TALVERO_COM4 attach the COM ports: modem (COM1's\n"
    "default), none, a serial device such as /dev/ttyUSB0, or tcp:HOST:PORT;\n"
    "the setup screen (F6) chooses the port that dials. See talvero(1).\n";

}  // namespace

int main(int argc, char *argv[]) {
    // Answered before anything touches the terminal.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("talvero " TALVERO_VERSION "\n", stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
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
