// Dialling the shown record's phone number.
#ifndef DIALLER_DIAL_H
#define DIALLER_DIAL_H

int DialPhone();

// Writes a command straight to the UART's THR, 25 ms after each character.
void SendCommand(const char *command);

#endif
