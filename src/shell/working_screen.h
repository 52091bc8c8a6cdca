// The working screen: the framed box, the menu bar and the shown record.
#ifndef SHELL_WORKING_SCREEN_H
#define SHELL_WORKING_SCREEN_H

int ShowWorkingScreen();
void WSMenu();
// The bottom frame line with the title, row 19: the menu's and the search's.
void WSBottomLine();
int DisplayRecord(int attr);
void EraseWorkingScreen();

#endif
