// Deleting the shown record.
#ifndef RECORDS_DELETE_H
#define RECORDS_DELETE_H

int DeleteRecord();

#endif
