// Stepping through the book with wrap-around at both ends.
#ifndef RECORDS_BROWSE_H
#define RECORDS_BROWSE_H

#include <cstdint>

extern int first_time_flag;  // 1 until the first step forward that opened the book

int GetNextRecord();
int GetPreviousRecord();

// Whole records in an open data file.
int16_t CountRecords(int fd);

#endif
