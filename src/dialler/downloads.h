// Where a downloaded file lands: the far end's name cut to a plain name, a
// name nothing in the folder has yet (found without regard to case, as the
// DOS file service finds files), never one of the program's own files.
#ifndef DIALLER_DOWNLOADS_H
#define DIALLER_DOWNLOADS_H

// The far end's file name reduced to a name that is safe inside the download
// folder: no directory part, no leading dot, no control character, at most
// `size` - 1 bytes. 0, or 1 when nothing usable is left.
int SafeName(const char *far_name, char *out, int size);

// 1 when `name` is, in any letter case, one of the program's files
// (TALVERO.DAT, SPECIAL.DAT, TALVERO.CFG, TALVERO.POS, TALVERO.$$$) or one of
// `books` (a list ending in nullptr; nullptr for none).
int ProgramsFile(const char *name, const char *const *books);

// The first of `safe` + `suffix`, `safe`.1 + `suffix`, `safe`.2 + `suffix` ...
// that is not a program's file and that `taken` does not report: 0, or 1 when
// none of the first thousand fits in `size`.
int LandingName(const char *safe, const char *suffix, const char *const *books,
                int (*taken)(const char *name, void *context), void *context, char *out, int size);

// Where downloads go: the folder the stand-in gives, else "downloads" beside
// the book.
void DownloadFolder(char *out, int size);

// Moves what the receiver wrote into its private folder `work` to landing
// names in `folder`; the file being received when the transfer broke off
// (`current`, every file when unknown) keeps the .part mark. The first final
// name goes to `landed`. `work` is removed.
void MoveDownloads(const char *work, const char *folder, int complete, const char *current, char *landed,
                   int size);

#endif
