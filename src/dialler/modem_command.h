// Commands to the modem, written straight to the UART as the dialler and the
// terminal's Alt-H send them.
#ifndef DIALLER_MODEM_COMMAND_H
#define DIALLER_MODEM_COMMAND_H

// `out` = a setup string followed by `line_end`, never past the string's field.
void Command(char *out, const char *setting, const char *line_end);

// Writes a command straight to the UART's THR, 25 ms after each character.
void SendCommand(const char *command);

#endif
