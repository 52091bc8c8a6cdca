// The working screen: the framed box, the menu bar and the shown record.
#ifndef SHELL_WORKING_SCREEN_H
#define SHELL_WORKING_SCREEN_H

int ShowWorkingScreen();
void WSMenu();
int DisplayRecord(int attr);
void EraseWorkingScreen();

#endif
