// Start-up, the main key loop and the way out.
#ifndef SHELL_TALVERO_H
#define SHELL_TALVERO_H

// The program entry; never returns normally, the run ends in ExitRoutine.
int talvero_main(int argc, char *argv[]);
int SetParms();
[[noreturn]] void ExitRoutine(int errorlevel);
// The main key loop.
void MainLoop();

#endif
