// The record store's rewrites of the book through the temp file.
#ifndef RECORDS_REWRITE_H
#define RECORDS_REWRITE_H

#include <cstdint>

#include "records/replace.h"

// Opens the temp file, created or emptied; -1 when it cannot be opened.
int OpenTempFile();

// Ends a rewrite: a complete temp file replaces the book, an incomplete one is
// removed and the book stays as it was. 0 when the book was replaced.
int FinishRewrite(int tmp_fd, bool complete);

// The folder lock for a rewrite of the book; LOCK_BUSY (message shown) when
// another program held it too long.
int LockBook();

// Where the record on screen stands in the open book of `records` records:
// at cur_rec_num when that record is byte for byte currec, else the first
// record that is. NOT_IN_BOOK when none is (message shown), READ_FAILED when
// reading failed (message shown). Only the first MAX_RECORDS records count.
constexpr int32_t NOT_IN_BOOK = -1;
constexpr int32_t READ_FAILED = -2;
int32_t FindShownRecord(int dat_fd, int32_t records);

// Whether currec is the null record: nothing of the book is shown.
bool NothingShown();

#endif
