// The terminal that runs while a call stands.
#ifndef DIALLER_TERMINAL_H
#define DIALLER_TERMINAL_H

// 0 when ended with F10, 1 when the carrier was lost.
int ModemCommunicate();

#endif
