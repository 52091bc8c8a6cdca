// Rewriting the book through the temp file, so that the data file is at every
// moment either the old book or the new one, whole.
#ifndef RECORDS_REWRITE_H
#define RECORDS_REWRITE_H

// Opens the temp file, created or emptied; -1 when it cannot be opened.
int OpenTempFile();

// Ends a rewrite. A complete temp file is flushed to the disk and takes the
// data file's place in one step; an incomplete one is removed and the book
// stays as it was. 0 when the book was replaced.
int FinishRewrite(int tmp_fd, bool complete);

// The same two steps for any pair of files, without messages; the program's
// own rewrites and the book tool both go through them.
int OpenTempFileAt(const char *tmp_path);

constexpr int REPLACED = 0;
constexpr int REPLACE_INCOMPLETE = -1;  // temp file removed, target unchanged
constexpr int REPLACE_FLUSH_FAILED = -2;  // temp file removed, target unchanged
constexpr int REPLACE_RENAME_FAILED = -3;  // temp file left behind, target unchanged

int ReplaceByTempFile(int tmp_fd, bool complete, const char *tmp_path, const char *target_path);

#endif
