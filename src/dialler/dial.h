// Dialling the shown record's phone number.
#ifndef DIALLER_DIAL_H
#define DIALLER_DIAL_H

int DialPhone();

// `out` = a setup string followed by `line_end`, never past the string's field.
void Command(char *out, const char *setting, const char *line_end);

// Writes a command straight to the UART's THR, 25 ms after each character.
void SendCommand(const char *command);

#endif
