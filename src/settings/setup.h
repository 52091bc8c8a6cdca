// The configuration record and file, the file paths and the book switch.
#ifndef SETTINGS_SETUP_H
#define SETTINGS_SETUP_H

constexpr unsigned SPECIAL_BOOK = 0x1F00;  // Alt-S
constexpr unsigned REGULAR_BOOK = 0x1300;  // Alt-R

// Record indices to come back to in each book; they live for the run only.
extern int specialpos;
extern int lastpos;

int LoadSetup(unsigned special);

// `out` = home_dir + `name`; an empty path (which no file matches) when the
// result would not fit its 128 bytes.
void MakePath(char *out, const char *name, int name_size = 128);

// Writes `setup` to TALVERO.CFG whole or not at all (through the temp file,
// under the folder lock that the book's rewrites take): 0, or why not.
constexpr int SETUP_NOT_LOCKED = 1;
constexpr int SETUP_NOT_OPENED = 2;  // the temp file
constexpr int SETUP_NOT_WRITTEN = 3;
int WriteSetupFile();

// Whether the `size` bytes of `name` (up to a NUL) may name a book: a plain
// DOS file name (1 to 8 characters, then optionally a dot and 1 to 3), none
// of the program's own files, TALVERO.$$$, TALVERO.CFG or TALVERO.POS, in any
// letter case. Anything else could truncate one of those as a temp file, or
// name a file outside the program's folder.
bool IsBookName(const char *name, int size);

// The defaults of a new configuration file.
void SetupDefaults();

#endif
