// The setup screen: the configuration record edited field by field in a box
// over the working screen.
#ifndef SETTINGS_SETUP_SCREEN_H
#define SETTINGS_SETUP_SCREEN_H

// Shows the screen, lets the user edit, applies the configuration and shows
// the record at the same index of the configured book. Always 0.
int Setup();
// Draws the box with its labels and empty fields. Always 0.
int ShowSetupScreen();
// Edits the record from TALVERO.CFG; writes it on F5, drops it on Esc, then
// reloads. 0, or 1 when the file cannot be opened or written.
int AdjustSettings();

#endif
