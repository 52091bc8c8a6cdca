// Failure messages over the working screen's middle frame line.
#ifndef SHELL_MESSAGE_H
#define SHELL_MESSAGE_H

// Shows the message; it stays until the working screen is next redrawn.
void ShowMessage(const char *text);
// Shows the message for 2000 ms, then redraws the working screen.
void ShowMessagePause(const char *text);

#endif
