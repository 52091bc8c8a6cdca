// Searching every field of every record for a string, without regard to case.
#ifndef RECORDS_SEARCH_H
#define RECORDS_SEARCH_H

// 1 when left with Esc before searching or when the book cannot be opened;
// 0 when a search ran. The last record found stays the current one.
int SearchForString();

// 1 when the record `d` points at holds `schstr` within one of its fields.
// Upper-cases `schstr` in place.
int FindStringInRecord(char *schstr);

#endif
