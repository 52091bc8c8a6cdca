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

#endif
