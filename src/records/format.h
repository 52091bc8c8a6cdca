// The record format shared by the program and talvero-book: the field sizes,
// the one name order of a book, where a new record goes in it, and the field
// helpers. No globals, no screen: the record store's library.
#ifndef RECORDS_FORMAT_H
#define RECORDS_FORMAT_H

#include "talvero.h"

constexpr int NAME_SIZE = 34;   // the five address fields
constexpr int NOTE_SIZE = 41;   // each note line
constexpr int MAX_RECORDS = 32767;  // record numbers and the count are signed 16-bit

// The one name order of the book: bytes compared unsigned with a-z folded to
// A-Z, a prefix first; never past the 34 bytes of a name field. <0, 0 or >0.
int CompareNames(const char *a, const char *b);

// The placement rule: a new record of name `name` goes ahead of the first
// record, in file order, whose name `other` makes this true (its equals
// included), and after the last record when none does.
bool PlacedBefore(const char *name, const char *other);

// Upper-cases a-z only, within `length` bytes or up to the NUL.
void UpperAscii(char *text, int length);

// The length of a field's text: up to its NUL, at most `size` bytes.
int FieldLength(const char *field, int size);

// Copies a field into `out` (of size + 1 bytes) with a NUL after at most `size` bytes.
void CopyField(char *out, const char *field, int size);

#endif
