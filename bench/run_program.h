// The program run in this process on a host of the bench's, as the process
// entry runs it: the machine on with the links given, the system's main,
// the machine off.
#ifndef BENCH_RUN_PROGRAM_H
#define BENCH_RUN_PROGRAM_H

#include <string>
#include <utility>
#include <vector>

#include "pc/bios/process.h"
#include "pc/links/link.h"
#include "pc/machine.h"
#include "shell/talvero.h"

namespace bench {

// Runs the program as `path` (its folder holds the book); its exit code, -1
// when its main returned instead of ending the process.
inline int RunProgram(pc::Host &host, const std::string &path, pc::ComLinks links = {}) {
    pc::machine_start(host, std::move(links));
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    char *argv[] = {name.data(), nullptr};
    int code = -1;
    try {
        talvero_main(1, argv);
    } catch (const pc::ProcessExit &exit) {
        code = exit.code;
    }
    pc::machine_stop();
    return code;
}

}  // namespace bench

#endif
