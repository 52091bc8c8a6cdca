/*
 * Calls the host's present while the machine runs, then throws the exit code to unwind the stack.
 */
#include "pc/bios/process.h"

#include "pc/machine.h"
#include "pc/host.h"

namespace pc {

void process_exit(int code) {
    if (machine_running()) host().present(false);
    throw ProcessExit{code};
}

}  // namespace pc
