// The remembered position: the regular book's shown record across runs.
#ifndef SHELL_POSITION_H
#define SHELL_POSITION_H

int GetLastPosition();
int SaveLastPosition();

#endif
