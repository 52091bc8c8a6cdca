// Commands to the modem as the dialler and the terminal's Alt-H send them
// (with SendCommand of the serial driver).
#ifndef DIALLER_MODEM_COMMAND_H
#define DIALLER_MODEM_COMMAND_H

// `out` = a setup string followed by `line_end`, never past the string's field.
void Command(char *out, const char *setting, const char *line_end);

#endif
