// Replacing a file by a temp file written beside it, so that the file is at
// every moment either the old one or the new one, whole. No screen, no
// messages: the program's rewrites and the book tool share it.
#ifndef RECORDS_REPLACE_H
#define RECORDS_REPLACE_H

// Opens the temp file, created or emptied; -1 when it cannot be opened.
int OpenTempFileAt(const char *tmp_path);

// The temp file for a rewrite of `path`, into `out` (PATH_SIZE bytes):
// `tmp_path` itself, or, when `path` is a link to a file in another folder,
// the temp's name in that folder, so that the temp file, the lock and the
// rename are all in the folder of the file replaced. "" (which opens nothing)
// when the link leads nowhere or to a file of the temp's own name.
void TempFileFor(const char *path, const char *tmp_path, char *out);

constexpr int REPLACED = 0;
constexpr int REPLACE_INCOMPLETE = -1;  // temp file removed, target unchanged
constexpr int REPLACE_FLUSH_FAILED = -2;  // temp file removed, target unchanged
constexpr int REPLACE_RENAME_FAILED = -3;  // temp file left behind, target unchanged

// A complete temp file is flushed to the disk and takes the target's place in
// one step (the folder flushed after); an incomplete one is removed.
int ReplaceByTempFile(int tmp_fd, bool complete, const char *tmp_path, const char *target_path);

// Waits this long for another program's rewrite in the same folder to end.
constexpr unsigned LOCK_WAIT_MS = 5000;

// The lock that every rewrite in a folder holds from its first read of the
// file to the rename, so that two programs take turns and each starts from
// the file as the other left it. A handle; LOCK_BUSY when it was not had in
// time; LOCK_NONE when the folder cannot be opened, so that nobody can hold it
// (the file operations that follow fail there on their own).
constexpr int LOCK_BUSY = -1;
constexpr int LOCK_NONE = -2;
int LockFolderOf(const char *path);
void UnlockFolder(int handle);

#endif
