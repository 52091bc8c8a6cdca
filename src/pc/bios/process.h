// The end of the program. Leaving unwinds to whoever started the system, which
// then hands the code to the process's caller.
#ifndef PC_PROCESS_H
#define PC_PROCESS_H

namespace pc {

struct ProcessExit {
    int code;
};

[[noreturn]] void process_exit(int code);

}  // namespace pc

#endif
