// Entering a new record and editing the shown one.
#ifndef RECORDS_EDIT_H
#define RECORDS_EDIT_H

int AddRecord();
int EditRecord();

#endif
