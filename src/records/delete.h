// Deleting the shown record, and replacing it by an edited one.
#ifndef RECORDS_DELETE_H
#define RECORDS_DELETE_H

int DeleteRecord();

// newrec in place of the shown record (currec), in one rewrite of the book:
// 0 when the book holds it and it is the current record; otherwise the book
// and the current record are as they were (message shown). 10 without memory.
int ReplaceRecord();

#endif
